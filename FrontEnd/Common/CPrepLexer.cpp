/*
 * Reads source as a stack of open texts, carries out the directives met at line starts and returns
 * the remaining tokens. lexer_read_source_token is the centre: it reads from the innermost
 * LexStream, sends a # that opens a line to Directive, and pops back to the including text when
 * one ends. gCurrent and scanner_State must change together: a push saves the scanner's state in
 * the stream below, a pop restores it. A line end must be consumed once and counted by CountLines,
 * so directive routines either read it or hand it back. Conditional depth settles include guards,
 * and #line records remap positions for messages.
 */
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/CPrepCond.h"
#include "FrontEnd/Common/CPrepMacro.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SourceText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One record per open text, linked from the innermost outwards. PushRecord allocates and zeroes
// it, so a field not set there starts as 0 or null.
struct LexStream {
    LexStream *previous;
    SourceFile *file;
    std::int32_t depth;
    // Holds the scanner's place in this text while another is open above it; for the innermost
    // stream scanner_State is what counts.
    ScannerState saved;
    std::uint8_t internal;
    // When set, the end of the text is returned to the caller as 0 and the stream stays open,
    // instead of reading on in the text below.
    std::uint8_t stopAtEnd;
    std::uint8_t atLineStart;
    std::uint32_t countedLine;
    SourceFile *lineRecord;  // the #line numbering in force
    std::int32_t condBase;   // open conditionals when the stream was pushed
    // The include guard: a file whose only content at its own level is one
    // #ifndef G group is not opened again while G is defined.
    std::uint8_t producedAtBase;  // tokens or directives outside every conditional
    std::uint8_t guardState;      // 0 none yet, 1 inside the guard group, 2 after it, 3 no guard
    NameNode *guardName;
};

// The outermost stream has depth 0, so depths up to 257 are accepted and the push after that ends
// the run with error 144.
constexpr std::int32_t kMaxDepth = 257;

LexStream *gCurrent = nullptr;
std::int32_t gTotalLines = 0;
bool gInDirective = false;
bool gOnceMode = false;

// Notes content at the stream's own level. Content inside a conditional is let pass, but a token
// before the #ifndef or after its #endif means the guard no longer covers the whole file: with
// #ifndef G, #endif, int x; the state goes from 2 to 3 at int.
void MarkProduced(LexStream *st)
{
    if (!st || lexer_conditional_depth() != st->condBase)
        return;
    st->producedAtBase = 1;
    if (st->guardState != 0)
        st->guardState = 3;
}

// The stream's file ends: open conditionals are an error, and a file read
// for the first time keeps what its include guard says.
void EndOfStream(LexStream *st)
{
    // Groups left open are closed here, or the including file would go on inside them.
    if (lexer_conditional_depth() > st->condBase) {
        SourceRef at{};
        lexer_get_current_sourceref(&at);
        lexer_error_at(&at, 20);
        lexer_conditional_unwind(st->condBase);
    }
    // The verdict is formed on the first complete reading and kept; a text that is no disk file
    // has none.
    SourceInclude *include = st->file->include;
    if (st->file->kind != kSourceFileKindFile || !include || include->guardText)
        return;
    if (st->guardState == 2) {
        // The name is stored with its length in front: FOO_H becomes #n5FOO_H#f, which GuardHolds
        // takes apart again.
        std::string text = "#n" + std::to_string(std::strlen(st->guardName->text)) + st->guardName->text + "#f";
        char *copy = static_cast<char *>(Mem_GlobalAlloc(static_cast<std::uint32_t>(text.size() + 1)));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        include->guardText = copy;
    } else if (st->guardState == 0 && !st->producedAtBase) {
        include->guardText = "";
    } else {
        // This mark does not start with #n, so GuardHolds answers false, yet it is not null, so
        // the file is not judged again.
        include->guardText = "$";
    }
}
std::string gSpelling;

const PrepCallbacks &Hooks() { return *CPreprocessor_Callbacks(); }

// The callers pass event 0 when a text is opened, 1 when reading returns to the text below and 2
// at a #line.
void FileEvent(SourceFile *file, NameNode *name, std::int32_t line, std::int32_t depth, bool internal, int event)
{
    if (Hooks().fileEvent)
        Hooks().fileEvent(file, name, line, depth, internal, event);
}

SourceFile *StreamPositionFile(const LexStream *st)
{
    if (st->lineRecord && st->lineRecord->target)
        return st->lineRecord->target;
    return st->file;
}

// The line as #line says it, of the scanner's position or of the start of
// the token read last.
std::int32_t MappedLine(std::uint32_t line)
{
    std::int64_t mapped = line;
    if (SourceFile *record = gCurrent->lineRecord)
        mapped = mapped - SourceRef_Line(record->parent) + record->givenLine;
    return static_cast<std::int32_t>(mapped);
}

bool PushRecord(SourceFile *file, bool internal, bool stopAtEnd)
{
    if (gCurrent && gCurrent->depth >= kMaxDepth) {
        SourceRef at{};
        lexer_get_current_sourceref(&at);
        lexer_error_at(&at, 144);
        Msg_FatalExit(CPreprocessor_MessageContext());
        return false;
    }
    // The outer text's place must be saved before the caller runs scanner_begin_text, which sets
    // the scanner up for the new one.
    if (gCurrent)
        gCurrent->saved = scanner_State;
    auto *st = static_cast<LexStream *>(Mem_GlobalAlloc(sizeof(LexStream)));
    std::memset(st, 0, sizeof *st);
    st->previous = gCurrent;
    st->depth = gCurrent ? gCurrent->depth + 1 : 0;
    st->file = file;
    st->internal = internal;
    st->stopAtEnd = stopAtEnd;
    st->atLineStart = 1;
    st->countedLine = 1;
    // Conditionals above this depth belong to this stream; those below it belong to the texts
    // around it.
    st->condBase = lexer_conditional_depth();
    gCurrent = st;
    // The decoder of the stream below stays with its saved state.
    scanner_State.decoder = nullptr;
    return true;
}

// The line end just read: lines are counted and the new-line hook runs.
void CountLines()
{
    LexStream *st = gCurrent;
    if (!st)
        return;
    std::uint32_t line = scanner_State.cur.line;
    // One line end may close several source lines when a comment or a splice runs over them: from
    // 5 to 8 adds 3. A line met again adds nothing.
    if (line > st->countedLine)
        gTotalLines += static_cast<std::int32_t>(line - st->countedLine);
    st->countedLine = line;
    st->atLineStart = 1;
    if (Hooks().newLine)
        Hooks().newLine();
}

std::int16_t ReadRaw(LexToken *token)
{
    std::int16_t code = scanner_readtoken(token);
    // The token carries the #line record rather than the file, so a message sent later can still
    // be mapped after another #line has replaced the record.
    if (gCurrent && gCurrent->lineRecord)
        token->pos.source = gCurrent->lineRecord;
    return code;
}

// Drops the rest of the line, leaving its end to be read.
void SkipRestOfLine() { scanner_skip_line(); }

// The end of a directive line: its line end must follow.
void ExpectEndOfLine()
{
    LexToken token{};
    std::int16_t code = ReadRaw(&token);
    if (code != kLexEndOfLine && code != kLexEndOfInput) {
        lexer_error(&token, 14);
        SkipRestOfLine();
        code = ReadRaw(&token);
    }
    // The end of input is handed back, because lexer_read_source_token has to meet it to close the
    // stream.
    if (code == kLexEndOfLine)
        CountLines();
    else
        scanner_unread_token();
}

// The end of a pragma line: anything before it is an error and dropped;
// the line end itself stays to be read.
void ExpectEndOfLineKeep()
{
    LexToken token{};
    std::int16_t code = ReadRaw(&token);
    if (code != kLexEndOfLine && code != kLexEndOfInput) {
        lexer_error(&token, 14);
        SkipRestOfLine();
        return;
    }
    scanner_unread_token();
}

void ApplyLine(NameNode *name, std::uint32_t line, SourceFile *target)
{
    LexStream *st = gCurrent;
    // A #line that states the true file and line needs no record and ends the one in force.
    if (target == st->file && line == scanner_State.cur.line) {
        st->lineRecord = nullptr;
        FileEvent(target, name, static_cast<std::int32_t>(line), st->depth, false, 2);
        return;
    }
    auto *record = static_cast<SourceFile *>(Mem_GlobalAlloc(sizeof(SourceFile)));
    std::memset(record, 0, sizeof *record);
    record->kind = kSourceFileKindLine;
    record->name = name;
    record->encoding = target ? target->encoding : 0;
    // The parent is the real file, not an earlier record, so records do not form chains.
    record->parent.source = st->file;
    record->parent.line = scanner_State.cur.line;
    record->parent.offset = static_cast<std::uint32_t>(scanner_State.cur.pos - scanner_State.textStart);
    record->target = target;
    record->givenLine = line;
    st->lineRecord = record;
    FileEvent(target ? target : st->file, name, static_cast<std::int32_t>(line), st->depth, false, 2);
}

bool ParseLineNumber(const LexToken &token, std::uint32_t *line)
{
    const char *text = token.text;
    if (!text || !*text)
        return false;
    errno = 0;
    char *end = nullptr;
    // Numbers are read the same way whatever the locale says.
    unsigned long long value = std::strtoull(text, &end, 0);
    while (end && (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L'))
        ++end;
    if (!end || *end || errno == ERANGE)
        return false;
    // The low 32 bits decide and must be positive: 0 and 2147483648 are refused, while 4294967297
    // counts as 1.
    std::int32_t low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (low <= 0)
        return false;
    *line = static_cast<std::uint32_t>(low);
    return true;
}

// number is null for #line and points to the number already read for the short form, # 12 "a.c".
void LineDirective(const LexToken *number)
{
    LexToken token{};
    if (!number) {
        std::int16_t code = ReadRaw(&token);
        if (code == kLexEndOfLine || code == kLexEndOfInput) {
            lexer_error(&token, 13);
            if (code == kLexEndOfLine)
                CountLines();
            else
                scanner_unread_token();
            return;
        }
        if (code != kLexNumber) {
            lexer_error(&token, 334);
            SkipRestOfLine();
            ExpectEndOfLine();
            return;
        }
        number = &token;
    }
    std::uint32_t line = 0;
    if (!ParseLineNumber(*number, &line)) {
        lexer_error(number, 334);
        SkipRestOfLine();
        ExpectEndOfLine();
        return;
    }
    // number points at the local token when this function read it, so the address tells the two
    // forms apart.
    bool shortForm = number != &token;
    LexToken nameToken{};
    scanner_set_header_mode(true);
    std::int16_t code = ReadRaw(&nameToken);
    scanner_set_header_mode(false);
    LexStream *st = gCurrent;
    NameNode *name;
    SourceFile *target;
    if (code == kLexEndOfLine || code == kLexEndOfInput) {
        if (st->lineRecord) {
            name = st->lineRecord->name;
            target = st->lineRecord->target;
        } else {
            name = st->file->name;
            target = st->file;
        }
        if (code == kLexEndOfInput)
            scanner_unread_token();
        ApplyLine(name, line, target);
        if (code == kLexEndOfLine)
            CountLines();
        return;
    }
    if (code != kLexStringLiteral && code != kLexHeaderQuoted) {
        lexer_error(&nameToken, 335);
        SkipRestOfLine();
        ExpectEndOfLine();
        return;
    }
    std::string unescaped;
    for (const char *p = nameToken.text; *p; ++p) {
        if (*p == '\\' && (p[1] == '\\' || p[1] == '"'))
            ++p;
        unescaped += *p;
    }
    NameNode *spelled = NameTable_GetName(unescaped.c_str());
    // The short form may carry flags after the name, as in # 12 "a.c" 2; they are dropped.
    if (shortForm)
        SkipRestOfLine();
    LexToken end{};
    // The line end is read before ApplyLine, so the scanner is already on the next line and the
    // given number applies to that line.
    code = ReadRaw(&end);
    if (code != kLexEndOfLine && code != kLexEndOfInput) {
        lexer_error(&end, 14);
        SkipRestOfLine();
        code = ReadRaw(&end);
    }
    if (code != kLexEndOfLine)
        scanner_unread_token();
    // When no such file is known, target is null and the record carries the name as written.
    target = CPreprocessor_FindLineFile(spelled);
    ApplyLine(target ? target->name : spelled, line, target);
    if (code == kLexEndOfLine)
        CountLines();
}

// The name of an #include: a header name as written, or one built from the
// macro-expanded tokens of the line.
bool IncludeName(std::string &name, bool &angled, LexToken &at)
{
    scanner_set_header_mode(true);
    std::int16_t code = ReadRaw(&at);
    scanner_set_header_mode(false);
    if (code == kLexHeaderQuoted || code == kLexHeaderAngled) {
        name.assign(at.text, at.length);
        angled = code == kLexHeaderAngled;
        return true;
    }
    if (code == kLexEndOfLine || code == kLexEndOfInput) {
        lexer_error(&at, 13);
        scanner_unread_token();
        return false;
    }
    std::vector<MacroToken> tokens{lexer_macro_token(at)};
    LexToken token{};
    for (;;) {
        std::int16_t c = ReadRaw(&token);
        if (c == kLexEndOfLine || c == kLexEndOfInput) {
            scanner_unread_token();
            break;
        }
        tokens.push_back(lexer_macro_token(token));
    }
    std::uint8_t pasting = copts.warn_illtokenpasting;
    copts.warn_illtokenpasting = 0;
    lexer_expand_line(tokens, false);
    copts.warn_illtokenpasting = pasting;
    std::string text;
    for (const MacroToken &t : tokens) {
        // Between angle brackets the name is pieced together from tokens, so a blank before a
        // token becomes part of it: <my file.h> keeps its space. The spelling of a quoted name
        // holds its own blanks.
        if (&t != &tokens.front() && (t.flags & kTokWhite) && text[0] == '<')
            text += ' ';
        text += lexer_token_spelling(t, false);
    }
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
        angled = true;
        name = text.substr(1, text.size() - 2);
    } else if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        angled = false;
        name = text.substr(1, text.size() - 2);
    } else {
        // The text is still returned, so IncludeDirective goes on to look for it after the error.
        lexer_error(&at, 18);
        angled = false;
        name = text;
    }
    return true;
}

// Whether the file's recorded guard says it would give nothing now.
bool GuardHolds(const SourceFile *file)
{
    const char *g = file->include ? file->include->guardText : nullptr;
    if (!g)
        return false;
    if (!*g)
        return true;
    if (g[0] != '#' || g[1] != 'n')
        return false;
    char *end = nullptr;
    // In #n5FOO_H#f the number 5 is read and the next five characters are the name. The macro is
    // looked up afresh at each #include, so once it is undefined the file is opened again.
    unsigned long length = std::strtoul(g + 2, &end, 10);
    std::string guard(end, length);
    return lexer_macro_lookup(NameTable_GetName(guard.c_str())) != nullptr;
}

void IncludeDirective(bool import)
{
    // The directive itself counts as content of the including file, even if the named file is then
    // left out.
    lexer_set_guard_dirty();
    std::string name;
    bool angled = false;
    LexToken nameToken{};
    if (!IncludeName(name, angled, nameToken)) {
        ExpectEndOfLine();
        return;
    }
    // Whatever follows the name on the line is read as text of this file
    // once the included one has ended; an empty rest ends the line here.
    LexToken rest{};
    // The line end has to be read and counted while the including stream is innermost; after the
    // push gCurrent is another stream and the saved place is fixed.
    bool lineEnded = ReadRaw(&rest) == kLexEndOfLine;
    if (lineEnded)
        CountLines();
    else
        scanner_unread_token();
    if (copts.flat_include) {
        // With flat_include the directories are cut off: sys/types.h is searched as types.h.
        std::size_t slash = name.find_last_of('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
    }
    SourceFile *file = CPreprocessor_FindFile(NameTable_GetName(name.c_str()), angled);
    if (!file) {
        lexer_error(&nameToken, 52, name.c_str());
        if (!lineEnded)
            SkipRestOfLine();
        return;
    }
    if (file->include && (file->include->once || GuardHolds(file)))
        return;
    LexStream *st = gCurrent;
    bool internal = st->internal || st->file->kind == kSourceFileKindText;
    if (!lexer_push_file(file, internal, false)) {
        lexer_error(&nameToken, 52, name.c_str());
        if (!lineEnded)
            SkipRestOfLine();
        return;
    }
    // Marked after a successful push, so a file that failed to open can be tried again.
    if (file->include && (import || gOnceMode))
        file->include->once = 1;
    if (const auto *hooks = CPreprocessor_Callbacks(); hooks->includeEntered)
        hooks->includeEntered(&nameToken, file, angled, internal);
}

void MessageDirective(const LexToken &nameToken, int type, int number)
{
    std::uint8_t keep = copts.keepcomments;
    copts.keepcomments = 1;
    bool quiet = scanner_set_quiet(true);
    LexToken token{};
    // The tokens are read for their positions: the message covers the line from the directive's
    // name to the last token.
    SourceRef last = nameToken.pos;
    std::uint32_t lastLength = nameToken.sourceLength;
    for (;;) {
        std::int16_t code = ReadRaw(&token);
        if (code == kLexEndOfLine || code == kLexEndOfInput) {
            scanner_unread_token();
            break;
        }
        last = token.pos;
        lastLength = token.sourceLength;
    }
    scanner_set_quiet(quiet);
    copts.keepcomments = keep;
    KXMessageRef ref;
    char excerpt[256];
    MsgContext *messages = CPreprocessor_MessageContext();
    // A length of 0 would ask lexer_format_sourceref to measure the token, so at least 1 is
    // passed.
    bool has = lexer_format_sourceref(&ref, excerpt, sizeof excerpt, &nameToken.pos, &last,
                                      static_cast<std::int32_t>(lastLength ? lastLength : 1), 0);
    bool reported =
        messages && Msg_ReportNumberedAt(messages, type, has ? &ref : nullptr, has ? excerpt : nullptr, number);
    // Under a #line the message is followed by a note with the second position. The filter is
    // lifted for the note and put back afterwards.
    if (reported && gCurrent && gCurrent->lineRecord &&
        lexer_format_sourceref(&ref, excerpt, sizeof excerpt, &nameToken.pos, nullptr, 0, 1)) {
        MsgFilterHook filter = Msg_SetFilter(messages, nullptr);
        Msg_ReportNumberedAt(messages, MSG_NOTE, &ref, excerpt[0] ? excerpt : nullptr, 336);
        Msg_SetFilter(messages, filter);
    }
}

bool IsNamed(const LexToken &token, const char *name) { return token.text && !std::strcmp(token.text, name); }

// The rest of a pragma's line must be its end.
void PragmaEnd() { ExpectEndOfLine(); }

// A pragma's operand that is not there: at the end of the line "unexpected
// end of line" (the end stays to be read), else `number` and the rest of the
// line is dropped.
void PragmaMissing(const LexToken &t, std::int16_t code, int number)
{
    if (code == kLexEndOfLine || code == kLexEndOfInput) {
        lexer_error(&t, 13);
        scanner_unread_token();
    } else {
        lexer_error(&t, number);
        SkipRestOfLine();
    }
}

// '(' of a pragma's operand; false (reported) when it is missing.
bool PragmaOpen()
{
    LexToken t{};
    std::int16_t code = ReadRaw(&t);
    if (code == '(')
        return true;
    PragmaMissing(t, code, 15);
    return false;
}

// A string operand of push_macro / pop_macro.
bool PragmaString(std::string &out)
{
    LexToken t{};
    std::int16_t code = ReadRaw(&t);
    if (code == kLexStringLiteral) {
        out.assign(t.text, t.length);
        return true;
    }
    PragmaMissing(t, code, 335);
    return false;
}

bool PragmaClose()
{
    LexToken t{};
    std::int16_t code = ReadRaw(&t);
    if (code == ')')
        return true;
    PragmaMissing(t, code, 16);
    return false;
}

// The chain can hold other names too, so names are compared. The second match matters to
// pop_macro, which finds a pushed definition behind the current one.
MacroRecord *FirstOfName(NameNode *name, MacroRecord **next)
{
    *next = nullptr;
    MacroRecord *first = nullptr;
    for (MacroRecord *m = lexer_macro_first(name); m; m = m->next) {
        if (m->name != name)
            continue;
        if (!first)
            first = m;
        else {
            *next = m;
            break;
        }
    }
    return first;
}

// The line of a pragma carried out here, for preprocessed output that keeps
// pragma lines (not for lines of the compiler's own prefix texts).
std::string gPendingDump;

// Passes the source text from offset from up to the scanner's place to the output hook, decoded
// afresh rather than rebuilt from tokens, so comments and spacing survive.
void KeepPragmaText(std::uint32_t from, const char *directive = "pragma")
{
    // The destructor writes a pending macro dump on each way out, so it comes after the
    // directive's own line and is not carried over to a later one.
    struct Flush {
        ~Flush()
        {
            if (!gPendingDump.empty() && Hooks().directiveText)
                Hooks().directiveText(gPendingDump.data(), static_cast<std::uint32_t>(gPendingDump.size()));
            gPendingDump.clear();
        }
    } flush;
    const ScannerState &s = scanner_State;
    // The offsets are into the text of the stream's own file, so the scanner must be on that file;
    // internal streams and pushed strings give no text.
    bool keep = Hooks().keepDirective && Hooks().directiveText && gCurrent && !gCurrent->internal &&
                gCurrent->file->kind == kSourceFileKindFile && s.file == gCurrent->file &&
                Hooks().keepDirective(directive);
    if (!keep)
        return;
    std::uint32_t to = static_cast<std::uint32_t>(s.cur.pos - s.textStart);
    std::string text;
    scanner_decode_to_string(text, s.file->text, s.file->length, s.encoding, from, to);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    text += '\n';
    Hooks().directiveText(text.data(), static_cast<std::uint32_t>(text.size()));
}

// The preprocessor's own pragmas; false for any other name.
bool LexerPragma(const LexToken &hash, const std::string &name)
{
    LexStream *st = gCurrent;
    if (name == "once" || name == "notonce") {
        bool once = name == "once";
        LexToken t{};
        std::int16_t code = ReadRaw(&t);
        if (code == kLexIdentifier) {
            std::string operand(t.text, t.length);
            if (!once)
                lexer_error(&t, 87);
            else if (operand == "on")
                gOnceMode = true;
            else if (operand == "off") {
                gOnceMode = false;
                MarkProduced(st);
            }
        } else {
            scanner_unread_token();
            if (st->file->kind == kSourceFileKindFile && st->file->include)
                st->file->include->once = once;
            if (!once)
                MarkProduced(st);
        }
        PragmaEnd();
        return true;
    }
    if (name == "message") {
        if (!PragmaOpen())
            return true;
        std::string text;
        bool closed = false;
        LexToken t{};
        for (;;) {
            // The operand is macro-expanded. Tokens are joined with a blank where the source had
            // one or a line break, and the first is preceded by one as well.
            std::int16_t code = lexer_macro_next_token(&t);
            if (code == kLexEndOfLine || code == kLexEndOfInput) {
                scanner_unread_token();
                break;
            }
            if (code == ')') {
                closed = true;
                break;
            }
            if (t.whiteBefore || t.lineBreak || text.empty())
                text += ' ';
            text.append(t.text, t.length);
        }
        // Without a ')' the note is still sent; the line end was handed back and is left to the
        // main reader.
        if (!closed && copts.warn_illpragma)
            lexer_warning(&hash, 87);
        if (closed)
            PragmaEnd();
        MsgContext *messages = CPreprocessor_MessageContext();
        KXMessageRef ref;
        char excerpt[256];
        bool has = lexer_format_sourceref(&ref, excerpt, sizeof excerpt, &hash.pos, nullptr, 1, 0);
        if (messages)
            Msg_Report(messages, MSG_NOTE, has ? &ref : nullptr, has ? excerpt : nullptr, 0, text.c_str(), nullptr);
        return true;
    }
    if (name == "push_macro" || name == "pop_macro") {
        MarkProduced(st);
        std::string macro;
        if (!PragmaOpen() || !PragmaString(macro))
            return true;
        NameNode *node = NameTable_GetName(macro.c_str());
        if (name == "push_macro") {
            // A visible copy takes the place of the present definition, which stays in the table
            // hidden until pop_macro brings it back. When the name has no definition, nothing is
            // stored.
            if (MacroRecord *m = lexer_macro_lookup(node)) {
                auto *copy = lexer_macro_new(node, m->count);
                // The structure copy that follows would overwrite the new record's own next link,
                // so it is kept aside.
                MacroRecord *keepNext = copy->next;
                *copy = *m;
                copy->next = keepNext;
                copy->flags &= static_cast<std::uint16_t>(~kMacroHidden);
                lexer_macro_insert(copy);
                m->flags |= kMacroHidden;
            }
        } else {
            MacroRecord *next = nullptr;
            MacroRecord *first = FirstOfName(node, &next);
            // A built-in macro that is not in force counts as undefined here, which leads to
            // warning 41.
            if (first && (first->flags & kMacroBuiltin) && Hooks().builtinInForce && !Hooks().builtinInForce(first))
                first = nullptr;
            if (!first) {
                LexToken at = hash;
                lexer_warning(&at, 41, macro.c_str());
            } else if (first->flags & kMacroHidden) {
                // Nothing visible stands before the hidden definition, so showing it is enough.
                first->flags &= static_cast<std::uint16_t>(~kMacroHidden);
            } else if (next && (next->flags & kMacroHidden)) {
                // The copy, with whatever it was changed to, goes first; then the definition
                // behind it shows again.
                lexer_macro_remove(first);
                next->flags &= static_cast<std::uint16_t>(~kMacroHidden);
            }
        }
        if (PragmaClose())
            PragmaEnd();
        return true;
    }
    if (name == "mark") {
        SkipRestOfLine();
        ExpectEndOfLine();
        return true;
    }
    if (name == "dump_macro") {
        if (!PragmaOpen())
            return true;
        LexToken t{};
        std::int16_t code = ReadRaw(&t);
        if (code != kLexIdentifier) {
            lexer_error(&t, code == kLexEndOfLine ? 13 : 8);
            if (code == kLexEndOfLine || code == kLexEndOfInput)
                scanner_unread_token();
            else
                SkipRestOfLine();
            return true;
        }
        std::string prefix(t.text, t.length);
        if (!PragmaClose())
            return true;
        PragmaEnd();
        bool keep = Hooks().keepDirective && Hooks().directiveText && Hooks().keepDirective("pragma");
        if (!keep)
            return true;
        // Written after the pragma's own line.
        gPendingDump = "\n/*\n" + lexer_print_macros_with_prefix(prefix.c_str()) + "\n*/\n";
        return true;
    }
    return false;
}

// text_encoding / setlocale: the rest of the current text is read with the
// named encoding. The pragma checks the end of its line itself.
void EncodingPragma(bool textEncoding)
{
    if (!PragmaOpen())
        return;
    LexToken operand{};
    std::int16_t code = lexer_macro_next_token(&operand);
    std::string name = operand.text ? std::string(operand.text, operand.length) : std::string();
    bool named = code == kLexStringLiteral;
    // reset and unknown are words of text_encoding; setlocale takes a string and nothing else.
    bool reset = textEncoding && code == kLexIdentifier && name == "reset";
    bool unknown = textEncoding && code == kLexIdentifier && name == "unknown";
    if (!named && !reset && !unknown) {
        PragmaMissing(operand, code, 335);
        return;
    }
    bool global = false;
    LexToken t{};
    code = ReadRaw(&t);
    if (textEncoding && code == ',') {
        code = ReadRaw(&t);
        if (code == kLexIdentifier && IsNamed(t, "global"))
            global = true;
        else if (code == kLexIdentifier)
            lexer_warning(&t, 87);
        else
            lexer_warning(&t, 8);
        code = ReadRaw(&t);
    }
    if (code != ')') {
        PragmaMissing(t, code, 16);
        return;
    }
    // The operands are checked before anything changes.
    ExpectEndOfLine();
    // The line has been read to its end by now, so the change applies from the next line on.
    if (reset) {
        scanner_set_encoding(nullptr);
        if (global)
            scanner_set_default_encoding(nullptr, false);
        return;
    }
    if (unknown)
        name = "unknown";
    if (!scanner_set_encoding(name.c_str())) {
        lexer_warning(&operand, 331, name.c_str());
        scanner_set_encoding("ASCII");
    }
    if (global)
        scanner_set_default_encoding(unknown ? nullptr : name.c_str(), !unknown);
}

// #pragma: the preprocessor's own pragmas are carried out here; any other
// name goes to the compiler's pragma hook, which reads the rest of the line
// itself. The line is kept in preprocessed output when the writer asks for
// it (not for lines of the compiler's own prefix texts).
void PragmaDirective(const LexToken &hash, std::uint8_t &keepComments)
{
    std::uint32_t from = SourceRef_Offset(hash.pos);
    LexToken word{};
    std::int16_t code = ReadRaw(&word);
    if (code == kLexEndOfLine || code == kLexEndOfInput) {
        scanner_unread_token();
    } else if (code != kLexIdentifier) {
        if (copts.warn_illpragma)
            lexer_warning(&word, 87);
        SkipRestOfLine();
    } else if (LexerPragma(hash, std::string(word.text, word.length))) {
        KeepPragmaText(from);
        return;
    } else if (IsNamed(word, "text_encoding") || IsNamed(word, "setlocale")) {
        EncodingPragma(IsNamed(word, "text_encoding"));
        KeepPragmaText(from);
        return;
    } else {
        // The line is read without comments, but "#pragma keepcomments"
        // changes the setting the directive restores.
        copts.keepcomments = keepComments;
        bool done = Hooks().pragma && Hooks().pragma(&word);
        keepComments = copts.keepcomments;
        copts.keepcomments = 0;
        if (!done) {
            if (copts.warn_illpragma)
                lexer_warning(&hash, 87);
            SkipRestOfLine();
        }
    }
    // Stops before the line end, so the text taken below has none and gets its \n added; only then
    // is the end read and counted.
    ExpectEndOfLineKeep();
    const ScannerState &s = scanner_State;
    std::uint32_t to = static_cast<std::uint32_t>(s.cur.pos - s.textStart);
    bool keep = Hooks().keepDirective && Hooks().directiveText && !gCurrent->internal &&
                gCurrent->file->kind == kSourceFileKindFile && Hooks().keepDirective("pragma");
    std::string text;
    if (keep && s.file)
        scanner_decode_to_string(text, s.file->text, s.file->length, s.encoding, from, to);
    ExpectEndOfLine();
    if (keep) {
        text += '\n';
        Hooks().directiveText(text.data(), static_cast<std::uint32_t>(text.size()));
    }
}

void Directive(const LexToken &hash)
{
    std::uint8_t keepComments = copts.keepcomments;
    copts.keepcomments = 0;
    gInDirective = true;
    LexToken token{};
    std::int16_t code = ReadRaw(&token);
    gCurrent->atLineStart = 0;
    // Stays true for the branches that leave the line end to be checked; those that deal with it
    // themselves clear it.
    bool checkEnd = true;
    bool conditional = false;
    // An #include may push a stream, so the one that holds the directive is remembered for
    // MarkProduced.
    LexStream *directiveStream = gCurrent;
    if (code == kLexEndOfLine || code == kLexEndOfInput) {
        scanner_unread_token();
    } else if (code == kLexNumber) {
        if (copts.ANSI_strict) {
            lexer_error(&token, 5);
        } else {
            LineDirective(&token);
            checkEnd = false;
        }
    } else if (code != kLexIdentifier) {
        lexer_error(&token, 5);
        SkipRestOfLine();
    } else {
        // The depth before and after tells what the call did, since one call may skip to the
        // #endif or pass several groups.
        std::int32_t before = lexer_conditional_depth();
        LexStream *st = gCurrent;
        bool atBase = before == st->condBase;
        // An #elif or #else of the guard's own conditional: the file may
        // give text while the guard macro is defined. (Skipping may have
        // read the #endif already, or the #ifndef may have skipped to it.)
        bool guardAlternative = before == st->condBase + 1 && (IsNamed(token, "elif") || IsNamed(token, "else"));
        if (lexer_conditional_directive(token)) {
            checkEnd = false;
            conditional = true;
            std::int32_t after = lexer_conditional_depth();
            if (after == st->condBase + 1 && lexer_conditional_has_alternative())
                guardAlternative = true;
            if (guardAlternative) {
                st->guardState = 3;
            } else if (atBase && after == before + 1) {
                NameNode *guard = lexer_conditional_guard_name();
                // A guard opens when an #ifndef is the first thing in the file. For #ifndef A_H
                // ... #endif the depth goes up by one and the state to 1, then down again and the
                // state to 2; EndOfStream accepts 2.
                if (st->guardState == 0 && !st->producedAtBase && guard) {
                    st->guardState = 1;
                    st->guardName = guard;
                } else {
                    st->guardState = 3;
                }
            } else if (after == st->condBase && before == after + 1 && st->guardState == 1) {
                st->guardState = 2;
            } else if (atBase) {
                // The depth is unchanged, for instance because a conditional was opened and
                // skipped to its #endif in one call; its text could appear another time, so there
                // is no guard.
                st->guardState = 3;
            }
        } else if (IsNamed(token, "define") || IsNamed(token, "undef")) {
            // Settled before the directive is read, because that replaces the token's text.
            const char *which = IsNamed(token, "define") ? "define" : "undef";
            if (which[0] == 'd')
                lexer_define_directive();
            else
                lexer_undef_directive();
            ExpectEndOfLine();
            checkEnd = false;
            KeepPragmaText(SourceRef_Offset(hash.pos), which);
        } else if (IsNamed(token, "pragma")) {
            PragmaDirective(hash, keepComments);
            checkEnd = false;
        } else if (IsNamed(token, "include")) {
            IncludeDirective(false);
            checkEnd = false;
        } else if (IsNamed(token, "line")) {
            LineDirective(nullptr);
            checkEnd = false;
        } else if (IsNamed(token, "error")) {
            MessageDirective(token, MSG_ERROR, 219);
        } else if (IsNamed(token, "warning") && !copts.ANSI_strict) {
            // Switched off for this message, so #warning stays a warning even when warnings are
            // turned into errors.
            std::uint8_t errors = copts.warning_errors;
            copts.warning_errors = 0;
            MessageDirective(token, MSG_WARNING, 238);
            copts.warning_errors = errors;
        } else if (Hooks().unknownDirective && Hooks().unknownDirective(&token)) {
            // The hook is asked before #import and #ident, so it can take these names over, and it
            // reads the line itself.
            checkEnd = false;
        } else if (IsNamed(token, "import") && !copts.ANSI_strict) {
            IncludeDirective(true);
            checkEnd = false;
        } else if (IsNamed(token, "ident")) {
            SkipRestOfLine();
        } else {
            lexer_error(&token, 5);
            SkipRestOfLine();
        }
    }
    if (checkEnd)
        ExpectEndOfLine();
    // A conditional has already settled the guard state above; other directives count as content.
    if (!conditional)
        MarkProduced(directiveStream);
    copts.keepcomments = keepComments;
    gInDirective = false;
}

void Report(int type, const SourceRef *start, std::int32_t markLength, int number, va_list *args)
{
    MsgContext *messages = CPreprocessor_MessageContext();
    if (!messages)
        return;
    KXMessageRef ref;
    char excerpt[256];
    // Without a usable position the message is sent all the same, with no file reference.
    bool has = start && lexer_format_sourceref(&ref, excerpt, sizeof excerpt, start, nullptr, markLength, 0);
    bool reported = Msg_ReportNumberedAtV(messages, type, has ? &ref : nullptr, has ? excerpt : nullptr, number, args);
    if (reported && start && start->source && start->source != SourceRef_NoPosition() &&
        start->source->kind == kSourceFileKindLine &&
        lexer_format_sourceref(&ref, excerpt, sizeof excerpt, start, nullptr, 0, 1)) {
        MsgFilterHook filter = Msg_SetFilter(messages, nullptr);
        Msg_ReportNumberedAt(messages, MSG_NOTE, &ref, excerpt[0] ? excerpt : nullptr, 336);
        Msg_SetFilter(messages, filter);
    }
    if (type == MSG_ERROR && number == 328)
        Msg_FatalExit(messages);
}

}  // namespace

std::int16_t lexer_read_raw(LexToken *token) { return ReadRaw(token); }
void lexer_skip_rest_of_line() { SkipRestOfLine(); }
void lexer_expect_end_of_line() { ExpectEndOfLine(); }
void lexer_count_line() { CountLines(); }
void lexer_set_guard_dirty() { MarkProduced(gCurrent); }
void lexer_set_once_mode(bool on) { gOnceMode = on; }

void lexer_report_v(int type, const LexToken *token, int number, va_list *args)
{
    Report(type, token ? &token->pos : nullptr, token ? static_cast<std::int32_t>(token->sourceLength) : 0, number,
           args);
}

void lexer_setup() {}
void lexer_shutdown() {}

void lexer_init()
{
    lexer_macro_init();
    lexer_conditional_reset();
    lexer_reset_keywords();
    gOnceMode = false;
    // Forgets open streams without closing them, so lexer_term must have run after an earlier use.
    gCurrent = nullptr;
    gTotalLines = 0;
    gInDirective = false;
}

void lexer_term()
{
    // Closes the streams from the inside outwards; no file events are sent on this path.
    while (gCurrent) {
        if (scanner_State.decoder)
            scanner_restore_default_decoder();
        LexStream *previous = gCurrent->previous;
        if (previous) {
            scanner_State = previous->saved;
        }
        gCurrent = previous;
    }
    gInDirective = false;
    lexer_macro_term();
    lexer_conditional_reset();
}

// True does not always mean that a stream was pushed: a precompiled header is loaded on the spot,
// and this function then leaves gCurrent as it was.
bool lexer_push_file(SourceFile *file, bool internal, bool stopAtEnd)
{
    if (!file) {
        CPreprocessor_InternalError(1, nullptr, __FILE__, "lexer_push_file", __LINE__);
        return false;
    }
    if (file->kind == kSourceFileKindFile && !CPreprocessor_LoadFileText(file))
        return false;
    // A precompiled header is loaded, not read.
    if (file->kind == kSourceFileKindFile && file->textKind == kSourceTextPrecompiled && file->precompiledWord)
        return true;
    if (CPreprocessor_LoadPrecompiledInclude(file))
        return true;
    if (!file->text) {
        CPreprocessor_InternalError(1, nullptr, __FILE__, "lexer_push_file", __LINE__);
        return false;
    }
    if (!PushRecord(file, internal, stopAtEnd))
        return false;
    // The count holds the loaded text; lexer_pop_stream releases it when the last stream using the
    // file ends.
    if (file->include && file->include->useCount < 65535)
        ++file->include->useCount;
    FileEvent(file, file->name, 1, gCurrent->depth, internal, 0);
    scanner_begin_text(file);
    return true;
}

SourceFile *lexer_push_string(const char *name, const char *text, std::uint32_t length, bool internal,
                              const SourceRef *parent)
{
    if (!name || !text) {
        CPreprocessor_InternalError(1, nullptr, __FILE__, "lexer_push_string", __LINE__);
        return nullptr;
    }
    // The text is placed where it was pushed, so lexer_flattensourceref can trace messages about
    // it back to real source. An outermost text gets no parent unless the caller names one and a
    // stream is open.
    SourceRef at{};
    if (parent)
        at = *parent;
    else if (gCurrent)
        lexer_get_current_sourceref(&at);
    SourceFile *file = CPreprocessor_NewTextFile(NameTable_GetName(name), 2, text, length, gCurrent ? &at : nullptr);
    if (!PushRecord(file, internal, false))
        return nullptr;
    FileEvent(file, file->name, 1, gCurrent->depth, internal, 0);
    scanner_begin_text(file);
    // Overrides the 1 set by PushRecord: in an internal text a # at the very start opens a
    // directive only if its token is marked with a line break.
    gCurrent->atLineStart = !internal;
    return file;
}

// Closes the innermost text and goes back to the one below; false when none is left.
bool lexer_pop_stream()
{
    LexStream *st = gCurrent;
    if (!st)
        return false;
    scanner_restore_default_decoder();
    if (st->file->include && st->file->include->useCount) {
        if (--st->file->include->useCount == 0)
            CPreprocessor_ReleaseFileText(st->file);
    }
    LexStream *previous = st->previous;
    gCurrent = previous;
    if (!previous) {
        std::memset(&scanner_State, 0, sizeof scanner_State);
        scanner_restore_default_decoder();
        return false;
    }
    scanner_State = previous->saved;
    scanner_activate_decoder();
    CPreprocessor_LoadFileText(previous->file);
    // Sent after the state is restored, because the file, name and line given are those of the
    // text being returned to.
    FileEvent(StreamPositionFile(previous), lexer_get_current_filename(), MappedLine(scanner_State.cur.line),
              previous->depth, st->internal, 1);
    return true;
}

std::int16_t lexer_next_token(LexToken *token) { return lexer_macro_next_token(token, true); }

std::int16_t lexer_read_source_token(LexToken *token)
{
    for (;;) {
        LexStream *st = gCurrent;
        if (!st) {
            *token = LexToken{};
            token->text = "";
            return 0;
        }
        std::int16_t code = ReadRaw(token);
        // A # opens a directive when it is the first token of its line; CountLines sets the flag
        // at each line end.
        bool first = st->atLineStart || token->lineBreak;
        st->atLineStart = 0;
        switch (code) {
        case kLexEndOfInput:
            // The end is handed back, so further calls return 0 again; groups still open are
            // reported once, as the unwind closes them.
            if (st->stopAtEnd || !st->previous) {
                if (lexer_conditional_depth() > st->condBase) {
                    SourceRef at{};
                    lexer_get_current_sourceref(&at);
                    lexer_error_at(&at, 20);
                    lexer_conditional_unwind(st->condBase);
                }
                scanner_unread_token();
                return 0;
            }
            // Runs before the pop, while the scanner still stands at the end of the ended file.
            EndOfStream(st);
            lexer_pop_stream();
            continue;
        case kLexEndOfLine: CountLines(); return code;
        case '#':
            if (first) {
                Directive(*token);
                continue;
            }
            MarkProduced(st);
            return code;
        default: MarkProduced(st); return code;
        }
    }
}

// Literals are held without their quotes, so these are put back: code -13 with text ab gives
// L"ab". That spelling lives in gSpelling until the next literal is spelled; other tokens return
// their own text.
const char *lexer_get_token_text(const LexToken *token, int)
{
    const char *text = token->text ? token->text : "";
    const char *prefix = "";
    char open = 0, close = 0;
    switch (token->code) {
    case -9: open = close = '\''; break;
    case -10:
        prefix = "L";
        open = close = '\'';
        break;
    case -11:
        prefix = "__L32";
        open = close = '\'';
        break;
    case -12: open = close = '"'; break;
    case -13:
        prefix = "L";
        open = close = '"';
        break;
    case -14:
        prefix = "__L32";
        open = close = '"';
        break;
    case -15: open = close = '"'; break;
    case -16:
        open = '<';
        close = '>';
        break;
    default: return text;
    }
    gSpelling = prefix;
    gSpelling += open;
    gSpelling.append(text, token->length);
    gSpelling += close;
    return gSpelling.c_str();
}

// Rewrites a position step by step until it lies in a disk file. Pushed and derived texts are
// replaced by their parent position; a #line record leads either to the file it names or to the
// file that was really read. A pushed text without a parent stays as it is.
void lexer_flattensourceref(SourceRef *ref, int reenter)
{
    // The bound ends the walk even if the parents form a ring.
    for (int guard = 0; guard < 1024; ++guard) {
        SourceFile *s = ref->source;
        if (!s || s == SourceRef_NoPosition() || s->kind == kSourceFileKindFile)
            return;
        if (s->kind == kSourceFileKindText) {
            if (!s->parent.source)
                return;
            *ref = s->parent;
            continue;
        }
        if (s->kind == kSourceFileKindDerived) {
            *ref = s->parent;
            continue;
        }
        // A #line record.
        if (reenter && s->target) {
            std::int64_t line = std::int64_t(SourceRef_Line(*ref)) - SourceRef_Line(s->parent) + s->givenLine;
            if (line < 0) {
                CPreprocessor_InternalError(1, nullptr, __FILE__, "lexer_flattensourceref", __LINE__);
                line = 0;
            }
            SourceFile *target = s->target;
            ref->source = target;
            ref->line = static_cast<std::uint32_t>(line) & 0x03FFFFFFu;
            // Without its text in memory the target has no known offsets, so 0 is stored.
            ref->offset = target->text ? sourcetext_line_start(target, static_cast<std::uint32_t>(line)) : 0;
            ref->column = 0;
            return;
        }
        // Line and offset already are those of the real file; the record alone is taken out.
        ref->source = s->parent.source;
    }
}

void lexer_get_current_sourceref(SourceRef *ref)
{
    *ref = SourceRef{};
    if (!gCurrent)
        return;
    const ScannerState &s = scanner_State;
    ref->source = gCurrent->lineRecord ? gCurrent->lineRecord : gCurrent->file;
    // The masks keep 28, 26 and 10 bits for offset, line and column, so column 1030 is stored as
    // 6.
    ref->offset = static_cast<std::uint32_t>(s.cur.pos - s.textStart) & 0x0FFFFFFFu;
    ref->line = s.cur.line & 0x03FFFFFFu;
    ref->column = static_cast<std::uint16_t>((s.cur.pos - s.cur.lineStart) & 0x3FF);
}

SourceFile *lexer_get_current_file() { return gCurrent ? StreamPositionFile(gCurrent) : nullptr; }

SourceFile *lexer_get_current_disk_file()
{
    for (const LexStream *st = gCurrent; st; st = st->previous)
        if (st->file && st->file->kind == kSourceFileKindFile)
            return st->file;
    return nullptr;
}

NameNode *lexer_get_current_filename()
{
    if (!gCurrent)
        return nullptr;
    return gCurrent->lineRecord ? gCurrent->lineRecord->name : gCurrent->file->name;
}

std::int32_t lexer_get_current_linenum()
{
    if (!gCurrent)
        return 0;
    // A token that spans spliced lines stands on the line it begins on.
    return MappedLine(scanner_State.token.line ? scanner_State.token.line : scanner_State.cur.line);
}

std::int32_t lexer_get_current_line() { return gCurrent ? gCurrent->depth : 0; }
std::int32_t lexer_get_include_depth() { return gCurrent ? gCurrent->depth : 0; }

SourceFile *lexer_get_stream_file(std::int32_t outward)
{
    LexStream *st = gCurrent;
    for (; st && outward > 0; --outward)
        st = st->previous;
    return st ? st->file : nullptr;
}
bool lexer_get_stream_flag() { return gCurrent ? gCurrent->internal != 0 : true; }

void lexer_set_char_class(int character, int charClass) { scanner_set_comment_char(character, charClass != 0); }

std::int32_t lexer_get_total_lines() { return gTotalLines; }

// Turns a position into the file, line and excerpt of a message. The setting msg_show_lineref
// alone shows the place as #line names it; together with msg_show_realref the first form shows the
// real place and a second call, with secondForm set, the #line one.
bool lexer_format_sourceref(KXMessageRef *out, char *excerpt, std::uint32_t excerptSize, const SourceRef *ref,
                            const SourceRef *endRef, std::int32_t markLength, std::uint8_t secondForm)
{
    std::memset(out, 0, sizeof *out);
    if (excerpt && excerptSize)
        excerpt[0] = 0;
    if (!ref || !ref->source || ref->source == SourceRef_NoPosition())
        return false;
    SourceRef start = *ref;
    SourceRef end = endRef ? *endRef : *ref;
    // A range must lie in one source, so a start elsewhere is moved to the end position.
    if (end.source != start.source)
        start = end;
    SourceFile *s = end.source;
    bool lineForm = secondForm ? (copts.msg_show_lineref && copts.msg_show_realref)
                               : (s->kind == kSourceFileKindLine && copts.msg_show_lineref && !copts.msg_show_realref);
    if (secondForm && !lineForm)
        return false;
    if (lineForm) {
        if (s->kind != kSourceFileKindLine || !s->target)
            return false;
        SourceRef mapped = start;
        lexer_flattensourceref(&mapped, 1);
        SourceFile *target = s->target;
        std::uint32_t line = SourceRef_Line(mapped);
        if (target->text) {
            std::uint32_t from = sourcetext_line_start(target, line);
            if (sourcetext_format_range(out, excerpt, excerptSize, target, from, from)) {
                out->fileReference = line;
                return true;
            }
        }
        std::snprintf(out->sourceFile.path, sizeof out->sourceFile.path, "%s",
                      target->path   ? target->path
                      : target->name ? target->name->text
                                     : "");
        out->fileReference = line;
        return true;
    }
    if (s->kind == kSourceFileKindLine || s->kind == kSourceFileKindDerived) {
        lexer_flattensourceref(&start, 0);
        lexer_flattensourceref(&end, 0);
    }
    SourceFile *file = end.source;
    if (!file || file == SourceRef_NoPosition())
        return false;
    std::uint32_t from = SourceRef_Offset(start);
    // A positive length is taken as given, a negative one marks nothing, and 0 has the token
    // measured in the text.
    std::uint32_t mark = markLength > 0   ? static_cast<std::uint32_t>(markLength)
                         : markLength < 0 ? 0
                                          : scanner_token_length_at(file, SourceRef_Offset(end));
    std::uint32_t to = SourceRef_Offset(end) + mark;
    if (!sourcetext_format_range(out, excerpt, excerptSize, file, from, to < from ? from : to)) {
        // A range that cannot be shown still gives name and line for a disk file.
        if (file->name && file->kind == kSourceFileKindFile) {
            std::snprintf(out->sourceFile.path, sizeof out->sourceFile.path, "%s", file->name->text);
            out->fileReference = SourceRef_Line(start);
            return true;
        }
        return false;
    }
    return true;
}

void lexer_error(const LexToken *token, int number, ...)
{
    va_list args;
    va_start(args, number);
    Report(MSG_ERROR, token ? &token->pos : nullptr, token ? static_cast<std::int32_t>(token->sourceLength) : 0, number,
           &args);
    va_end(args);
}

void lexer_warning(const LexToken *token, int number, ...)
{
    va_list args;
    va_start(args, number);
    Report(MSG_WARNING, token ? &token->pos : nullptr, token ? static_cast<std::int32_t>(token->sourceLength) : 0,
           number, &args);
    va_end(args);
}

// The length 0 has the token at this position measured for the mark.
void lexer_error_at(const SourceRef *ref, int number, ...)
{
    va_list args;
    va_start(args, number);
    Report(MSG_ERROR, ref, 0, number, &args);
    va_end(args);
}

void lexer_warning_at(const SourceRef *ref, int number, ...)
{
    va_list args;
    va_start(args, number);
    Report(MSG_WARNING, ref, 0, number, &args);
    va_end(args);
}

// Lists the texts around the current one, innermost first, a line each. Unless always is set, null
// is returned up to depth 2.
const char *lexer_context_text(bool always, bool)
{
    if (!gCurrent || (!always && gCurrent->depth <= 2))
        return nullptr;
    gCurrent->saved = scanner_State;
    std::string text;
    for (LexStream *st = gCurrent->previous; st; st = st->previous) {
        SourceFile *file = st->file;
        SourceFile *real = file;
        // A pushed text is named after the disk file it came from.
        while (real && real->kind != kSourceFileKindFile)
            real = real->parent.source;
        if (!real)
            real = file;
        const char *name = real->name ? real->name->text : "";
        bool isReal = real->kind == kSourceFileKindFile && name[0] != '(';
        if (!copts.filestack_show_fullpath && isReal) {
            const char *slash = std::strrchr(name, '/');
            if (slash)
                name = slash + 1;
        }
        // This is the line on which the token read last before the push began; the scanner's line
        // stands in when there is none.
        std::uint32_t line = st->saved.token.line ? st->saved.token.line : st->saved.cur.line;
        char buffer[264];
        std::snprintf(buffer, sizeof buffer, "\t%s:%u\n", name, line);
        text += buffer;
    }
    if (text.empty())
        return nullptr;
    char *copy = static_cast<char *>(Mem_GlobalAlloc(static_cast<std::uint32_t>(text.size() + 1)));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void lexer_not_implemented(const LexToken *token, const char *what)
{
    MsgContext *messages = CPreprocessor_MessageContext();
    if (!messages)
        return;
    KXMessageRef ref;
    char excerpt[256];
    bool has = token && lexer_format_sourceref(&ref, excerpt, sizeof excerpt, &token->pos, nullptr,
                                               static_cast<std::int32_t>(token->sourceLength), 0);
    char text[300];
    std::snprintf(text, sizeof text, "%s is not implemented", what);
    Msg_Report(messages, MSG_ERROR, has ? &ref : nullptr, has ? excerpt : nullptr, 0, text, nullptr);
}

std::int16_t lexer_read_raw_token(LexToken *token) { return ReadRaw(token); }

bool lexer_at_end_of_line()
{
    // Peeks, so the line end is neither consumed nor counted.
    LexToken token{};
    std::int16_t code = scanner_peek_token(&token);
    return code == kLexEndOfLine || code == kLexEndOfInput;
}

void lexer_skip_line() { SkipRestOfLine(); }
