/*
 * Turns a resource script and the files it includes into a stream of tokens, carrying out
 * directives and expanding macros on the way. RCPrep_Compile builds one PrepState, pushes the main
 * file and starts the statement parser; RCPrep_GetToken then delivers tokens by way of NextRaw and
 * Scan. Text is read from two stacks, the open files and above them the macro expansions, and S->p
 * and S->end point into whichever text is on top. A push must therefore save the offset below it,
 * and a push or pop must enter the new top before scanning goes on. The state hangs on the global
 * S, which is set during RCPrep_Compile; functions that do not test S for null need a compile in
 * progress.
 */
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CMachine.h"
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCTokens.h"
#include "Src/MacEmul/TickCount.h"

RCCurrentToken gRCToken;

namespace {

// Counts the files above the main one: with 32 records on the stack, 32 - 1 reaches the limit and
// the next push is refused.
constexpr int kMaxFileDepth = 31;
constexpr int kMaxExpansionLevels = 64;
constexpr std::size_t kMaxMacroText = 32767;
constexpr std::size_t kMaxIdentifier = 255;
constexpr std::uint32_t kProgressTicks = 5;

// Predefined macro kinds.
enum : std::uint8_t {
    kPreLine = 1,
    kPreFile = 2,
    kPreDate = 3,
    kPreTime = 4,
    kPreQuorzl = 13,
    kPreRcInvoked = 14,
    kPreWin32 = 15,
    kPreOption = 17,
    kPreIntel = 18,
};

struct Macro {
    std::string name;
    std::vector<std::string> params;
    std::int16_t paramCountPlusOne = 0;  // 0 object-like, 1 "()"
    bool hasBody = false;
    // Marker 1 stands for the expanded argument, 2 for the argument as written and 3 for its
    // quoted form. With parameters x and y, the body "x+#y" is stored as the bytes 1, 1, '+', 3,
    // 2.
    std::string body;  // encoded: markers 1, 2, 3 followed by a parameter number
    // 0 for a macro defined by the script. Otherwise one of the kPre kinds, whose text
    // PredefinedText makes at each use, so `body` stays empty.
    std::uint8_t predefined = 0;
    // Set while the macro's own text is rescanned. A name met in that state is left as it stands,
    // which is what ends the expansion of a macro that mentions itself.
    bool busy = false;
};

// Held through shared_ptr, so the text stays at one address while the file stack grows, and a
// token can still reach it after the file has been popped. The text must not change once it is
// entered, because S->p points into it.
struct FileRecord {
    std::string path;
    std::string bareName;
    int fileId = -1;
    int diskFileId = -1;  // the file read, whatever a line directive names
    std::string text;     // NUL-terminated by std::string
    // Taken from the name as the caller gave it, which must end in ".h" or ".H"; SetCurrent passes
    // it on as gRCToken.fromHeader.
    bool header = false;
    std::uint32_t line = 1;  // saved while an included file is read
    std::size_t offset = 0;  // saved scan offset
};

// A macro expansion being read; its text is fully expanded already.
struct Level {
    // A short string may keep its characters inside the object, so they can move when the vector
    // of levels grows. Positions are therefore kept as offsets, and pointers are worked out again
    // after each push or pop.
    std::string text;
    std::size_t offset = 0;
};

struct Token {
    std::int16_t code = 0;
    std::int16_t kind = 0;
    std::uint32_t value = 0;
    std::string text;
    std::shared_ptr<FileRecord> file;  // kept for the token's messages after its file ends
    // Offset in the file's text. For a token that came out of a macro it is the offset of the
    // outermost macro name, since the expansion's own text is not part of the file.
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t line = 0;
    bool lineEndBefore = false;
};

// Where the scanner stood before a token was read ahead, to read it again
// when a file is pushed in between.
struct Rewind {
    // False when the position lay inside a macro expansion; there is then no file offset to return
    // to.
    bool valid = false;
    std::size_t fileCount = 0;
    std::size_t offset = 0;
    std::uint32_t line = 0;
    bool lineStart = false;
};

// Everything one compile needs. The live position is `p` and `line`; the copies in the file
// records and levels are current just for the buffers lying underneath the top one.
struct PrepState {
    RCHost *host = nullptr;
    std::vector<std::shared_ptr<FileRecord>> files;  // the file stack, main file first
    std::vector<Level> levels;
    const char *p = nullptr;    // scan position in the top buffer
    const char *end = nullptr;  // its NUL
    std::uint32_t line = 0;
    // Lines read over all files together, for the progress display. A line directive alters `line`
    // and leaves this alone.
    std::uint32_t lineTotal = 0;
    bool lineStart = false;
    bool lineEndSeen = false;
    bool expansionEnabled = true;
    bool rawData = false;
    bool onceOn = false;
    std::unordered_map<std::string, std::unique_ptr<Macro>> macros;
    // Holds the token that NextRaw read past the end of a string literal; it is handed out before
    // any more text is scanned.
    std::vector<Token> pushback;
    Rewind rewind;
    Token current;
    std::uint32_t invocationOffset = 0;  // of the outermost macro invocation
    std::string messageName;
    std::uint32_t nextProgress = 0;
    std::string date;
    std::string time;
    // Counts ExpandMacro calls in progress, including those made for arguments, to bound the
    // recursion.
    int expansionDepth = 0;
    // Conditional groups: the current state, the depth and the saved states.
    std::int16_t condState = 0;
    std::int16_t condDepth = 0;
    // The state of each enclosing group, pushed by OpenGroup and restored by EndifDirective. It
    // belongs to the compile and not to a file, so a group may open in an included file and close
    // in the file that included it.
    std::vector<std::uint16_t> condStack;
};

// Null outside RCPrep_Compile, which saves the previous value and puts it back, so that a compile
// started inside another leaves the outer one intact.
PrepState *S = nullptr;

// ---- keywords -------------------------------------------------------------

const char *const kKeywords[] = {
    "ACCELERATORS",
    "BITMAP",
    "CURSOR",
    "DIALOG",
    "DIALOGEX",
    "FONT",
    "ICON",
    "MENU",
    "MENUEX",
    "MESSAGETABLE",
    "RCDATA",
    "STRINGTABLE",
    "TOOLBAR",
    "VERSIONINFO",
    "HTML",
    "DLGINIT",
    "BEGIN",
    "END",
    "DLGINCLUDE",
    "RCINCLUDE",
    "CHARACTERISTICS",
    "LANGUAGE",
    "VERSION",
    "AUTO3STATE",
    "AUTOCHECKBOX",
    "AUTORADIOBUTTON",
    "CAPTION",
    "CHECKBOX",
    "CLASS",
    "COMBOBOX",
    "CONTROL",
    "CTEXT",
    "DEFPUSHBUTTON",
    "EDITTEXT",
    "EXSTYLE",
    "GROUPBOX",
    "LISTBOX",
    "LTEXT",
    "PUSHBOX",
    "PUSHBUTTON",
    "RADIOBUTTON",
    "RTEXT",
    "STATE3",
    "SCROLLBAR",
    "STYLE",
    "USERBUTTON",
    "BUTTON",
    "EDIT",
    "STATIC",
    "CHECKED",
    "GRAYED",
    "HELP",
    "INACTIVE",
    "MENUBARBREAK",
    "MENUBREAK",
    "MENUITEM",
    "POPUP",
    "SEPARATOR",
    "ASCII",
    "VIRTKEY",
    "NOINVERT",
    "ALT",
    "SHIFT",
    "BLOCK",
    "VALUE",
    "FILEVERSION",
    "PRODUCTVERSION",
    "FILEFLAGSMASK",
    "FILEFLAGS",
    "FILEOS",
    "FILETYPE",
    "FILESUBTYPE",
    "PRELOAD",
    "LOADONCALL",
    "PURE",
    "IMPURE",
    "FIXED",
    "MOVEABLE",
    "DISCARDABLE",
    "NOT",
};
// Table and token codes are matched by position: entry i has the code kTokFirstKeyword + i. This
// checks the count alone; the order must be kept by hand when a keyword is added.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == kTokLastKeyword - kTokFirstKeyword + 1);

// The keywords of each initial letter, so that an identifier is compared
// only with those.
struct KeywordIndex {
    std::vector<std::int16_t> byLetter[26];
    KeywordIndex()
    {
        // Each keyword must begin with a capital letter, as the subtraction gives an index into
        // the 26 lists.
        for (std::int16_t i = 0; i <= kTokLastKeyword - kTokFirstKeyword; ++i)
            byLetter[kKeywords[i][0] - 'A'].push_back(std::int16_t(kTokFirstKeyword + i));
    }
};

// Expects the word in upper case; the callers convert it first, which makes keywords independent
// of case. Gives 0 for a word that is no keyword.
std::int16_t LookUpKeyword(const std::string &upper)
{
    static const KeywordIndex index;
    // Keeps the list index within 0 to 25; a name beginning with an underscore leaves here.
    if (upper.empty() || upper[0] < 'A' || upper[0] > 'Z')
        return 0;
    for (std::int16_t code : index.byLetter[upper[0] - 'A'])
        if (upper == kKeywords[code - kTokFirstKeyword])
            return code;
    return 0;
}

// ---- character classes --------------------------------------------------------

bool IsBlank(unsigned char c) { return c == 9 || c == 10 || c == 11 || c == 12 || c == 32 || c == 4 || c == 5; }

bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Graphic characters except the seventeen that end a name.
bool IsIdentChar(unsigned char c)
{
    // Much wider than in C: once a name has begun, characters such as '.', ':' and '*' belong to
    // it. That lets an unquoted file name like main.ico arrive as one identifier.
    if (c < 33 || c > 126)
        return false;
    return !std::strchr("'@`\"+-~&|()\\,<>?{}/", c);
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Digits of `base` (8, 10 or 16) to a 32-bit value; `overflow` is set when the
// value does not fit. Returns the end of the digits.
const char *ScanDigits(const char *p, unsigned base, std::uint32_t *value, bool *overflow)
{
    // The value is below 2^32 before each step, so multiplying by 16 and adding a digit cannot
    // overflow 64 bits, and the test below sees the excess.
    std::uint64_t v = 0;
    *overflow = false;
    for (;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        unsigned d;
        if (IsDigit(c))
            d = c - '0';
        else if (base == 16 && IsHex(c))
            d = (c | 0x20) - 'a' + 10;
        else
            break;
        // A digit too large for the base ends the number instead of spoiling it: "0179" in base 8
        // gives 15 and returns a pointer to the '9', which is how ScanNumber notices a bad octal
        // constant.
        if (d >= base)
            break;
        v = v * base + d;
        if (v > 0xFFFFFFFFull) {
            *overflow = true;
            // Cutting back to 32 bits keeps the next step within range; `overflow` stays set, and
            // the rest of the digits is still consumed.
            v &= 0xFFFFFFFFull;
        }
    }
    *value = static_cast<std::uint32_t>(v);
    return p;
}

// ---- buffers ----------------------------------------------------------------

FileRecord *TopFile() { return S->files.empty() ? nullptr : S->files.back().get(); }

// An open expansion hides the file beneath it. With no expansion open, there must be at least one
// file.
const std::string &TopText() { return S->levels.empty() ? S->files.back()->text : S->levels.back().text; }

void EnterTopBuffer(std::size_t offset)
{
    const std::string &text = TopText();
    // The text ends in a NUL, so *S->p can be read even at S->end, and S->p[1] whenever S->p is
    // before it. The look-ahead tests throughout the scanner rely on this.
    S->p = text.c_str() + offset;
    S->end = text.c_str() + text.size();
}

std::size_t TopOffset() { return std::size_t(S->p - TopText().c_str()); }

void SaveTopOffset()
{
    if (!S->levels.empty())
        S->levels.back().offset = TopOffset();
    else if (!S->files.empty())
        S->files.back()->offset = TopOffset();
}

void PushLevel(std::string text)
{
    if (S->levels.empty()) {
        S->files.back()->offset = TopOffset();
    } else {
        S->levels.back().offset = TopOffset();
    }
    // The offset below has to be saved before this line, since afterwards TopText means the new
    // level and S->p no longer belongs to it.
    S->levels.push_back(Level{std::move(text), 0});
    EnterTopBuffer(0);
}

void PopLevel()
{
    S->levels.pop_back();
    if (!S->levels.empty())
        EnterTopBuffer(S->levels.back().offset);
    else
        EnterTopBuffer(S->files.back()->offset);
}

// Returns to the including file, so a second file must be on the stack; the callers check this.
// Conditional groups are left alone: one opened in the finished file is still open.
void PopFile()
{
    S->files.pop_back();
    FileRecord *f = TopFile();
    S->line = f->line;
    EnterTopBuffer(f->offset);
    // What follows an included file counts as the start of a line, so a '#' there is taken as a
    // directive.
    S->lineStart = true;
}

void NewLine()
{
    ++S->line;
    ++S->lineTotal;
    S->lineStart = true;
    S->lineEndSeen = true;
    std::uint32_t now = TickCount();
    // Shows progress at most once in kProgressTicks ticks, as a call for each line would be
    // costly. A nonzero answer from the host is turned into message 4.
    if (now >= S->nextProgress) {
        S->nextProgress = now + kProgressTicks;
        if (S->host->DisplayLines(std::int32_t(S->lineTotal)) != 0)
            WinRC_ReportError(4);
    }
}

// Line counters move under this condition, because a CR inside macro text is not a line of the
// source.
bool InFile() { return S->levels.empty(); }

// Skips a "/*" comment whose opening the scanner stands on; counts its
// lines. False when the text ends inside it.
bool SkipBlockComment()
{
    S->p += 2;
    for (;;) {
        if (S->p >= S->end) {
            WinRC_ReportError(103);
            return false;
        }
        char c = *S->p;
        if (c == '*' && S->p[1] == '/') {
            S->p += 2;
            return true;
        }
        // Counts by hand instead of calling NewLine, which would also mark a line start and could
        // turn a '#' after the comment into a directive.
        if (c == '\r' && InFile()) {
            ++S->line;
            ++S->lineTotal;
        }
        ++S->p;
    }
}

// Moves to the CR ending a line comment (not past it).
void SkipLineComment()
{
    // A backslash at the end does not carry the comment on to the next line. The CR is left in
    // place for the caller to count or to stop at.
    while (S->p < S->end && *S->p != '\r')
        ++S->p;
}

// A backslash before a CR (and an optional LF) joins two lines.
bool AtContinuation() { return S->p[0] == '\\' && S->p[1] == '\r'; }

void SkipContinuation()
{
    S->p += 2;
    if (*S->p == '\n')
        ++S->p;
    if (InFile()) {
        ++S->line;
        ++S->lineTotal;
    }
}

// Skips blanks and comments within the line.
void SkipLineBlanks()
{
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*S->p);
        if (S->p < S->end && IsBlank(c)) {
            ++S->p;
        } else if (AtContinuation()) {
            SkipContinuation();
        } else if (c == '/' && S->p[1] == '*') {
            if (!SkipBlockComment())
                return;
        } else if ((c == '/' && S->p[1] == '/') || c == ';') {
            // The ';' opens a comment just as "//" does. The loop then meets the CR and returns,
            // leaving the scanner at the end of the line.
            SkipLineComment();
        } else {
            return;
        }
    }
}

// Moves to the CR that ends the line, passing literals and comments whole.
void SkipLine()
{
    while (S->p < S->end && *S->p != '\r') {
        char c = *S->p;
        if (AtContinuation()) {
            SkipContinuation();
        } else if (c == '"' || c == '\'') {
            ++S->p;
            while (S->p < S->end && *S->p != c && *S->p != '\r')
                S->p += (*S->p == '\\' && S->p[1] != '\r' && S->p + 1 < S->end) ? 2 : 1;
            if (S->p < S->end && *S->p == c)
                ++S->p;
        } else if (c == '/' && S->p[1] == '*') {
            if (!SkipBlockComment())
                return;
        } else {
            ++S->p;
        }
    }
}

std::string ReadIdentifierRaw()
{
    const char *start = S->p;
    while (S->p < S->end && IsIdentChar(static_cast<unsigned char>(*S->p)))
        ++S->p;
    std::size_t n = std::size_t(S->p - start);
    // The scanner passes the whole name but 255 characters are kept, so names that differ later
    // than that are the same name. Gives an empty string when no name character stands here.
    return std::string(start, n < kMaxIdentifier ? n : kMaxIdentifier);
}

// ---- macros -------------------------------------------------------------------

Macro *FindMacro(const std::string &name)
{
    auto it = S->macros.find(name);
    return it == S->macros.end() ? nullptr : it->second.get();
}

// The entry is object-like, as its parameter count stays 0; RCPrep_Compile changes that for
// "__option". Predefined names share the table with the script's own, so #undef can remove them.
void AddPredefined(const char *name, std::uint8_t kind)
{
    auto m = std::make_unique<Macro>();
    m->name = name;
    m->predefined = kind;
    S->macros[name] = std::move(m);
}

std::string Quote(const std::string &text) { return "\"" + text + "\""; }

// Expands the macros of `in` into `out`; the busy macros stay as written.
void ExpandText(const std::string &in, std::string &out);

// The destructor clears the mark even when an exception leaves the expansion, so the macro is not
// left unusable.
struct BusyGuard {
    Macro *macro;
    explicit BusyGuard(Macro *m) : macro(m) { macro->busy = true; }
    ~BusyGuard() { macro->busy = false; }
};

bool TooLong(const std::string &text)
{
    if (text.size() > kMaxMacroText) {
        WinRC_ReportError(111);
        return true;
    }
    return false;
}

// Splits argument text at top-level commas; literals are kept whole and runs
// of blanks become one space. `pos` stands after '('; false when no ')' closes.
bool SplitArguments(const std::string &in, std::size_t &pos, std::vector<std::string> &args)
{
    // Starts with one empty argument, so "()" yields a single empty text and not none;
    // CheckArgumentCount sorts out which of the two was meant.
    args.assign(1, std::string());
    int depth = 1;
    bool blank = false;
    while (pos < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[pos]);
        if (c == '"' || c == '\'') {
            std::size_t start = pos++;
            while (pos < in.size() && in[pos] != char(c)) {
                if (in[pos] == '\\' && pos + 1 < in.size())
                    ++pos;
                ++pos;
            }
            if (pos < in.size())
                ++pos;
            // A pending blank is written just before the next piece of the same argument, so
            // blanks at either end of an argument vanish. From "a , (b,c) )" come the arguments
            // "a" and "(b,c)".
            if (blank && !args.back().empty())
                args.back() += ' ';
            blank = false;
            args.back().append(in, start, pos - start);
        } else if (IsBlank(c) || c == '\r') {
            blank = true;
            ++pos;
        } else if (c == ',' && depth == 1) {
            args.emplace_back();
            blank = false;
            ++pos;
        } else {
            if (c == '(')
                ++depth;
            // The ')' that brings the depth to 0 belongs to the call and is left out; inner ones
            // are kept in the argument. The depth also shields commas inside inner parentheses.
            if (c == ')' && --depth == 0) {
                ++pos;
                return true;
            }
            if (blank && !args.back().empty())
                args.back() += ' ';
            blank = false;
            args.back() += char(c);
            ++pos;
        }
        if (args.back().size() > kMaxMacroText) {
            WinRC_ReportError(111);
            return false;
        }
    }
    return false;
}

// Quotes the argument as written. Inside a literal, quotes and backslashes gain a backslash, so
// that scanning the result gives back the spelling: the argument "a\n" with its quotes becomes
// "\"a\\n\"".
std::string Stringize(const std::string &arg)
{
    std::string out = "\"";
    char quote = 0;
    for (char c : arg) {
        if (quote) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
            if (c == quote)
                quote = 0;
        } else {
            if (c == '"') {
                out += '\\';
                quote = c;
            } else if (c == '\'') {
                quote = c;
            }
            out += c;
        }
    }
    return out + "\"";
}

// Makes the text at the moment of use, which is why __LINE__ follows S->line. `args` is null for
// an object-like macro and is looked at for kPreOption alone.
std::string PredefinedText(Macro *m, const std::vector<std::string> *args)
{
    switch (m->predefined) {
    case kPreLine: return std::to_string(S->line);
    case kPreFile: return Quote(S->files.empty() ? std::string() : S->files.back()->bareName);
    case kPreDate: return Quote(S->date);
    case kPreTime: return Quote(S->time);
    case kPreQuorzl: return "0x2405";
    case kPreOption:
        if (args && args->size() == 1) {
            const std::string &a = (*args)[0];
            if (a == "precompile")
                return S->host->Precompiling() ? "1" : "0";
            if (a == "preprocess")
                return S->host->PreprocessMode() != 0 ? "1" : "0";
        }
        return "0";
    // The remaining kinds are plain flags, so testing one in #if gives 1.
    default: return "1";
    }
}

// The expansion text of one invocation, before the rescan.
std::string Substitute(Macro *m, const std::vector<std::string> &args)
{
    std::string out;
    // Arguments are expanded on first need and then reused. One that appears just beside "##" or
    // after '#' is not expanded at all, so its expansion cannot raise messages.
    std::vector<std::string> expanded(args.size());
    std::vector<bool> done(args.size(), false);
    const std::string &body = m->body;
    for (std::size_t i = 0; i < body.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        if (c >= 1 && c <= 3 && i + 1 < body.size()) {
            std::size_t n = static_cast<unsigned char>(body[++i]);
            if (n == 0 || n > args.size())
                continue;
            if (c == 1) {
                if (!done[n - 1]) {
                    ExpandText(args[n - 1], expanded[n - 1]);
                    done[n - 1] = true;
                }
                out += expanded[n - 1];
            } else if (c == 2) {
                out += args[n - 1];
            } else {
                out += Stringize(args[n - 1]);
            }
        } else {
            out += char(c);
        }
        if (TooLong(out))
            return std::string();
    }
    return out;
}

// Checks the argument count of a function-like macro; reports and gives
// false on a mismatch.
bool CheckArgumentCount(Macro *m, std::vector<std::string> &args)
{
    // The subtraction needs a function-like macro, whose stored count is at least 1.
    std::size_t wanted = std::size_t(m->paramCountPlusOne - 1);
    // For a macro without parameters, "F()" arrives as one empty argument and is turned into none.
    // For a macro with one parameter the same text stays, and is a valid empty argument.
    if (wanted == 0 && args.size() == 1 && args[0].empty()) {
        args.clear();
        return true;
    }
    if (args.size() < wanted) {
        WinRC_ReportError(116);
        return false;
    }
    if (args.size() > wanted) {
        WinRC_ReportError(115);
        return false;
    }
    return true;
}

// The full expansion of macro `m` with `args` (none for an object-like one).
std::string ExpandMacro(Macro *m, std::vector<std::string> *args)
{
    // The text of a predefined macro is returned without a rescan and does not count towards the
    // depth.
    if (m->predefined)
        return PredefinedText(m, args);
    // The counter goes down again on this early way out too; otherwise each refusal would lower
    // the limit for later macros.
    if (++S->expansionDepth > kMaxExpansionLevels) {
        --S->expansionDepth;
        WinRC_ReportError(111);
        return std::string();
    }
    std::string text = args ? Substitute(m, *args) : m->body;
    std::string out;
    {
        // The mark covers the rescan but not Substitute, so a macro may appear in its own
        // argument. With F(x) defined as x+1, F(F(1)) gives 1+1+1.
        BusyGuard guard(m);
        ExpandText(text, out);
    }
    --S->expansionDepth;
    if (TooLong(out))
        out.clear();
    return out;
}

void ExpandText(const std::string &in, std::string &out)
{
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '"' || c == '\'') {
            std::size_t start = i++;
            while (i < in.size() && in[i] != char(c)) {
                if (in[i] == '\\' && i + 1 < in.size())
                    ++i;
                ++i;
            }
            if (i < in.size())
                ++i;
            out.append(in, start, i - start);
        } else if (IsDigit(c)) {
            // Letters that follow digits are copied with them, so the "xAB" of 0xAB or the L of
            // 10L is not looked up as a macro name.
            std::size_t start = i;
            while (i < in.size() &&
                   (IsIdentStart(static_cast<unsigned char>(in[i])) || IsDigit(static_cast<unsigned char>(in[i]))))
                ++i;
            out.append(in, start, i - start);
        } else if (IsIdentStart(c)) {
            std::size_t start = i;
            while (i < in.size() && IsIdentChar(static_cast<unsigned char>(in[i])))
                ++i;
            std::string name = in.substr(start, i - start);
            Macro *m = FindMacro(name);
            if (!m || m->busy) {
                out += name;
                continue;
            }
            if (m->paramCountPlusOne == 0) {
                out += ExpandMacro(m, nullptr);
            } else {
                std::size_t j = i;
                // Blanks and line ends may stand between the name and '('. They are passed with a
                // second index, so if no '(' follows, they are still copied after the name.
                while (j < in.size() && (IsBlank(static_cast<unsigned char>(in[j])) || in[j] == '\r'))
                    ++j;
                if (j >= in.size() || in[j] != '(') {
                    out += name;
                    continue;
                }
                ++j;
                std::vector<std::string> args;
                if (!SplitArguments(in, j, args)) {
                    // Without a closing ')' the rest of the text is dropped, since there is no
                    // telling where the arguments end.
                    WinRC_ReportError(115);
                    i = in.size();
                    continue;
                }
                i = j;
                // On a wrong argument count the whole invocation disappears from the output; `i`
                // already stands behind its ')'.
                if (CheckArgumentCount(m, args))
                    out += ExpandMacro(m, &args);
            }
        } else {
            out += char(c);
            ++i;
        }
        if (out.size() > kMaxMacroText + 1) {
            WinRC_ReportError(111);
            return;
        }
    }
}

// Reads the arguments of a function-like macro from the scanner, which stands
// after '('; false (after reporting) when no ')' closes them.
bool CollectArguments(std::vector<std::string> &args)
{
    // Gathers the raw text first, with comments and line ends replaced by blanks, and leaves the
    // division at commas to SplitArguments, so the scanner and ExpandText split alike.
    std::string text;
    int depth = 1;
    for (;;) {
        if (S->p >= S->end) {
            WinRC_ReportError(115);
            return false;
        }
        char c = *S->p;
        if (c == '\r') {
            if (InFile())
                NewLine();
            ++S->p;
            text += ' ';
            continue;
        }
        if (AtContinuation()) {
            SkipContinuation();
            continue;
        }
        if (c == '/' && S->p[1] == '*') {
            if (!SkipBlockComment())
                return false;
            text += ' ';
            continue;
        }
        if ((c == '/' && S->p[1] == '/') || c == ';') {
            SkipLineComment();
            continue;
        }
        // Parentheses and comment marks inside a literal must not count, so it is copied in one
        // piece. It cannot run past the end of its line.
        if (c == '"' || c == '\'') {
            const char *start = S->p++;
            while (S->p < S->end && *S->p != c && *S->p != '\r') {
                if (*S->p == '\\' && S->p + 1 < S->end && S->p[1] != '\r')
                    ++S->p;
                ++S->p;
            }
            if (S->p < S->end && *S->p == c)
                ++S->p;
            text.append(start, std::size_t(S->p - start));
            continue;
        }
        if (c == '(')
            ++depth;
        if (c == ')' && --depth == 0) {
            ++S->p;
            break;
        }
        text += c;
        ++S->p;
        if (text.size() > kMaxMacroText) {
            WinRC_ReportError(111);
            return false;
        }
    }
    // The closing parenthesis was consumed without being stored, and SplitArguments needs it to
    // recognise the end of the last argument.
    text += ')';
    std::size_t pos = 0;
    return SplitArguments(text, pos, args);
}

// Expands macro `m` whose name the scanner just read; false when it is a
// function-like macro without '(' (the scanner is left where it was).
bool ExpandAtScanner(Macro *m)
{
    std::vector<std::string> args;
    bool function = m->paramCountPlusOne != 0;
    if (function) {
        // The search for '(' may cross comments and line ends. If it fails, everything it moved is
        // put back, so that the name is delivered as a plain identifier and the lines are counted
        // again later.
        const char *save = S->p;
        std::uint32_t line = S->line, total = S->lineTotal;
        bool lineStart = S->lineStart;
        bool lineEnded = false;
        for (;;) {
            unsigned char c = static_cast<unsigned char>(*S->p);
            if (S->p < S->end && IsBlank(c)) {
                ++S->p;
            } else if (c == '\r') {
                lineEnded = true;
                ++S->p;
                if (InFile()) {
                    ++S->line;
                    ++S->lineTotal;
                }
            } else if (AtContinuation()) {
                SkipContinuation();
            } else if (c == '/' && S->p[1] == '*') {
                if (!SkipBlockComment())
                    break;
            } else if ((c == '/' && S->p[1] == '/') || c == ';') {
                SkipLineComment();
            } else {
                break;
            }
        }
        if (S->p >= S->end || *S->p != '(' || (m->predefined && m->predefined != kPreOption)) {
            S->p = save;
            S->line = line;
            S->lineTotal = total;
            S->lineStart = lineStart;
            if (m->predefined == kPreOption) {
                WinRC_ReportError(lineEnded || S->p >= S->end ? 112 : 114);
                // The option test without its argument reads as 0, so the statement around it can
                // still be parsed. Returning true tells Scan to go on with this level and not to
                // deliver the name.
                PushLevel("0");
                return true;
            }
            return false;
        }
        ++S->p;
        if (!CollectArguments(args)) {
            // A failed call stands for nothing: an empty level is pushed, which Scan pops at once,
            // and reading goes on behind the text already consumed.
            PushLevel(std::string());
            return true;
        }
        if (m->predefined != kPreOption && !CheckArgumentCount(m, args)) {
            PushLevel(std::string());
            return true;
        }
    }
    if (S->levels.size() >= kMaxExpansionLevels) {
        WinRC_ReportError(111);
        return true;
    }
    // The expansion is complete before it is pushed. Scan does not look up names inside a level,
    // so a name left unexpanded because its macro was busy stays that way.
    std::string text = ExpandMacro(m, function ? &args : nullptr);
    PushLevel(std::move(text));
    return true;
}

// ---- directives ---------------------------------------------------------------

void DefineDirective()
{
    S->expansionEnabled = false;
    SkipLineBlanks();
    if (S->p >= S->end || !IsIdentStart(static_cast<unsigned char>(*S->p))) {
        WinRC_ReportError(107);
        SkipLine();
        return;
    }
    std::string name = ReadIdentifierRaw();
    auto m = std::make_unique<Macro>();
    m->name = name;
    // The '(' must follow the name directly; after a blank it is the first character of an
    // object-like macro's body.
    if (*S->p == '(') {
        ++S->p;
        m->paramCountPlusOne = 1;
        SkipLineBlanks();
        if (*S->p == ')') {
            ++S->p;
        } else {
            for (;;) {
                SkipLineBlanks();
                if (S->p >= S->end || *S->p == '\r') {
                    WinRC_ReportError(112);
                    return;
                }
                if (!IsIdentStart(static_cast<unsigned char>(*S->p))) {
                    WinRC_ReportError(109);
                    SkipLine();
                    return;
                }
                m->params.push_back(ReadIdentifierRaw());
                ++m->paramCountPlusOne;
                // A parameter's number is stored as one byte behind its marker, and 0 means none,
                // which leaves 1 to 255.
                if (m->params.size() > 255) {
                    WinRC_ReportError(109);
                    SkipLine();
                    return;
                }
                SkipLineBlanks();
                if (*S->p == ',') {
                    ++S->p;
                    continue;
                }
                if (*S->p == ')') {
                    ++S->p;
                    break;
                }
                if (S->p >= S->end || *S->p == '\r') {
                    WinRC_ReportError(112);
                    return;
                }
                WinRC_ReportError(109);
                SkipLine();
                return;
            }
        }
    }
    // Body: tokens of the rest of the line, parameters as markers.
    std::string body;
    bool space = false;
    bool pasteNext = false;
    std::size_t lastMarker = std::string::npos;  // position of the last parameter marker
    // Gives the parameter's number counted from 1, or 0 for a name that is no parameter.
    auto paramIndex = [&](const std::string &id) -> int {
        for (std::size_t i = 0; i < m->params.size(); ++i)
            if (m->params[i] == id)
                return int(i + 1);
        return 0;
    };
    for (;;) {
        const char *before = S->p;
        SkipLineBlanks();
        // Blanks, comments and joined lines all come down to one space in the body, and to none at
        // its start or end. Two definitions that differ just in spacing width therefore compare
        // equal below.
        if (S->p != before)
            space = true;
        if (S->p >= S->end || *S->p == '\r')
            break;
        char c = *S->p;
        // The operator leaves no trace of its own: it turns a parameter marker on its left into 2,
        // asks for 2 on its right and suppresses the space between. With parameters x and y, "x ##
        // y" is stored as 2, 1, 2, 2.
        if (c == '#' && S->p[1] == '#') {
            S->p += 2;
            if (body.empty())
                WinRC_ReportError(117);
            else if (lastMarker != std::string::npos && lastMarker + 2 == body.size() && body[lastMarker] == 1)
                body[lastMarker] = 2;
            pasteNext = true;
            space = false;
            continue;
        }
        if (space && !body.empty() && !pasteNext)
            body += ' ';
        space = false;
        if (IsIdentStart(static_cast<unsigned char>(c))) {
            std::string id = ReadIdentifierRaw();
            if (int n = paramIndex(id)) {
                lastMarker = body.size();
                body += char(pasteNext ? 2 : 1);
                body += char(n);
            } else {
                body += id;
            }
        } else if (c == '#') {
            ++S->p;
            const char *save = S->p;
            SkipLineBlanks();
            int n = 0;
            if (IsIdentStart(static_cast<unsigned char>(*S->p))) {
                const char *idStart = S->p;
                std::string id = ReadIdentifierRaw();
                n = paramIndex(id);
                if (!n)
                    S->p = idStart;
            }
            // A '#' before a parameter gives the quoting marker. Before anything else it is
            // ordinary text, and the scanner goes back so that what follows is read normally.
            if (n) {
                body += char(3);
                body += char(n);
            } else {
                S->p = save;
                body += '#';
            }
        } else if (c == '"' || c == '\'') {
            const char *start = S->p++;
            while (S->p < S->end && *S->p != c && *S->p != '\r') {
                if (*S->p == '\\' && S->p + 1 < S->end && S->p[1] != '\r')
                    ++S->p;
                ++S->p;
            }
            if (S->p < S->end && *S->p == c)
                ++S->p;
            body.append(start, std::size_t(S->p - start));
        } else {
            body += c;
            ++S->p;
        }
        pasteNext = false;
        if (body.size() + 1 > kMaxMacroText) {
            WinRC_ReportError(111);
            SkipLine();
            return;
        }
    }
    if (pasteNext)
        WinRC_ReportError(117);
    m->hasBody = !body.empty();
    m->body = body;
    // Repeating the same definition passes quietly. A different one is reported under the macro's
    // name, and the first definition stays in force in both cases.
    if (Macro *old = FindMacro(name)) {
        bool same = old->paramCountPlusOne == m->paramCountPlusOne && old->params == m->params &&
                    old->hasBody == m->hasBody && old->body == m->body;
        if (!same) {
            RCPrep_SetMessageName(name);
            WinRC_ReportError(108);
        }
        return;
    }
    S->macros[name] = std::move(m);
}

void UndefDirective()
{
    SkipLineBlanks();
    if (S->p >= S->end || !IsIdentStart(static_cast<unsigned char>(*S->p))) {
        WinRC_ReportError(107);
        SkipLine();
        return;
    }
    std::string name = ReadIdentifierRaw();
    // Removing a name that is not defined does nothing and raises no message.
    S->macros.erase(name);
    SkipLineBlanks();
    if (S->p < S->end && *S->p != '\r') {
        WinRC_ReportError(113);
        SkipLine();
    }
}

// ---- conditional state ----------------------------------------------------------

constexpr std::int16_t kMaxGroups = 64;
constexpr std::size_t kMaxIncludeName = 253;
constexpr std::size_t kMaxOnceName = 250;
constexpr int kMaxIfNesting = 1000;
// Not a character that a name can hold, so the "once" marks can live in the macro table without
// meeting a macro of the script.
const char kOnceMarker = '\xA4';

// States of a group: 0 is being read, 1 is false with no branch taken yet, 2 is an #else being
// read, 3 is skipped because a branch was taken or the enclosing text is skipped, 4 is an #else
// being skipped. Thus "#if 0 / #elif 1 / #else" runs 1, 0, 4.
bool Skipped() { return S->condDepth > 0 && (S->condState == 1 || S->condState == 3 || S->condState == 4); }

void OpenGroup(std::int16_t state)
{
    if (S->condDepth >= kMaxGroups) {
        WinRC_ReportError(215);
        S->condState = state;
        return;
    }
    S->condStack.push_back(std::uint16_t(S->condState));
    ++S->condDepth;
    S->condState = state;
}

bool AtLineEndHere() { return S->p >= S->end || *S->p == '\r'; }

// True when a token follows on the directive's line (blanks and comments
// passed); the scan position is left at it.
bool RCPrep_LineHasMore()
{
    // Passing a comment may cross line ends, so "the line" here reaches to the first CR outside a
    // comment.
    SkipLineBlanks();
    return !AtLineEndHere();
}

// The rest of the line must be empty: else 113 and the rest is skipped.
void ExpectLineEnd()
{
    if (RCPrep_LineHasMore()) {
        WinRC_ReportError(113);
        SkipLine();
    }
}

// The rest of the directive's line as text: comments become one blank,
// continued lines are joined; the scan position ends at the CR.
std::string ReadLineText()
{
    std::string text;
    while (S->p < S->end && *S->p != '\r') {
        char c = *S->p;
        if (AtContinuation()) {
            SkipContinuation();
        } else if (c == '"' || c == '\'') {
            const char *start = S->p++;
            while (S->p < S->end && *S->p != c && *S->p != '\r')
                S->p += (*S->p == '\\' && S->p + 1 < S->end && S->p[1] != '\r') ? 2 : 1;
            if (S->p < S->end && *S->p == c)
                ++S->p;
            text.append(start, std::size_t(S->p - start));
        } else if ((c == '/' && S->p[1] == '*') || (c == '/' && S->p[1] == '/') || c == ';') {
            // Comments and the blanks after them become a single blank, which keeps the words on
            // both sides apart.
            SkipLineBlanks();
            text += ' ';
        } else {
            text += c;
            ++S->p;
        }
        if (text.size() > kMaxMacroText) {
            WinRC_ReportError(111);
            SkipLine();
            break;
        }
    }
    return text;
}

std::string ExpandLine(const std::string &raw)
{
    std::string out;
    ExpandText(raw, out);
    return out;
}

// ---- #if expressions ------------------------------------------------------------

struct IfToken {
    std::int16_t code = 0;
    std::uint32_t value = 0;
    // Set by a 'u' suffix or by a value with its top bit set, and for character constants of more
    // than one character.
    bool isUnsigned = false;
};

// Replaces each "defined NAME" and "defined ( NAME )" by 1 or 0, before
// the line's macros are expanded; false after an error.
bool ReplaceDefined(const std::string &in, std::string &out)
{
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < in.size() && IsBlank(static_cast<unsigned char>(in[i])))
            ++i;
    };
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '"' || c == '\'') {
            std::size_t start = i++;
            while (i < in.size() && in[i] != char(c))
                i += (in[i] == '\\' && i + 1 < in.size()) ? 2 : 1;
            i = i < in.size() ? i + 1 : in.size();
            out.append(in, start, i - start);
            continue;
        }
        if (IsDigit(c)) {
            while (i < in.size() &&
                   (IsIdentStart(static_cast<unsigned char>(in[i])) || IsDigit(static_cast<unsigned char>(in[i]))))
                out += in[i++];
            continue;
        }
        if (!IsIdentStart(c)) {
            out += char(c);
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < in.size() && IsIdentChar(static_cast<unsigned char>(in[i])))
            ++i;
        std::string word = in.substr(start, i - start);
        if (word != "defined") {
            out += word;
            continue;
        }
        // The parenthesis is optional, but once opened it must be closed; the name is looked up as
        // written, and predefined macros count as defined.
        blanks();
        bool paren = i < in.size() && in[i] == '(';
        if (paren) {
            ++i;
            blanks();
        }
        if (i >= in.size()) {
            WinRC_ReportError(112);
            return false;
        }
        if (!IsIdentStart(static_cast<unsigned char>(in[i]))) {
            WinRC_ReportError(107);
            return false;
        }
        std::size_t nameStart = i;
        while (i < in.size() && IsIdentChar(static_cast<unsigned char>(in[i])))
            ++i;
        std::string name = in.substr(nameStart, i - nameStart);
        if (paren) {
            blanks();
            if (i >= in.size() || in[i] != ')') {
                WinRC_ReportError(115);
                return false;
            }
            ++i;
        }
        // The blanks keep the digit from growing together with neighbouring text when the line is
        // split into tokens.
        out += FindMacro(name) ? " 1 " : " 0 ";
    }
    return true;
}

// The tokens of an expanded #if line; an illegal character becomes 0,
// which the evaluator reports as an illegal token.
std::vector<IfToken> TokeniseIfLine(const std::string &text)
{
    std::vector<IfToken> out;
    const char *p = text.c_str();
    const char *end = p + text.size();
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        IfToken t;
        if (IsBlank(c) || c == '\r' || c == '\n') {
            ++p;
            continue;
        }
        if (IsDigit(c)) {
            bool overflow = false;
            if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
                p = ScanDigits(p + 2, 16, &t.value, &overflow);
            else
                p = ScanDigits(p, p[0] == '0' ? 8 : 10, &t.value, &overflow);
            if (overflow) {
                WinRC_ReportError(154);
                t.value = 0;
            }
            bool u = false;
            while (p < end && (*p == 'u' || *p == 'U' || *p == 'l' || *p == 'L')) {
                if (*p == 'u' || *p == 'U')
                    u = true;
                ++p;
            }
            t.code = kTokInteger;
            // A constant of 0x80000000 or more does not fit a signed value, so it is unsigned even
            // without a suffix.
            t.isUnsigned = u || (t.value & 0x80000000u) != 0;
            // Letters or digits stuck to the number, as in 12ab, make the whole piece one illegal
            // token.
            if (p < end && (IsIdentStart(static_cast<unsigned char>(*p)) || IsDigit(static_cast<unsigned char>(*p))))
                t.code = 0;
            while (p < end && (IsIdentStart(static_cast<unsigned char>(*p)) || IsDigit(static_cast<unsigned char>(*p))))
                ++p;
        } else if (c == '\'') {
            ++p;
            std::uint32_t v = 0;
            int n = 0;
            while (p < end && *p != '\'') {
                char ch = *p++;
                if (ch == '\\' && p < end)
                    ch = *p++;
                v = (v << 8) | static_cast<unsigned char>(ch);
                ++n;
            }
            if (p < end)
                ++p;
            t.code = (n >= 1 && n <= 4) ? std::int16_t(kTokInteger) : std::int16_t(0);
            // One character is extended with its sign, so a byte of 0xFF gives -1; several are
            // packed with the first one highest, so 'ab' gives 0x6162.
            t.value = n == 1 ? std::uint32_t(std::int32_t(std::int8_t(v))) : v;
            t.isUnsigned = n > 1;
        } else if (IsIdentStart(c)) {
            const char *start = p;
            while (p < end && IsIdentChar(static_cast<unsigned char>(*p)))
                ++p;
            std::string upper(start, std::size_t(p - start));
            for (char &ch : upper)
                if (ch >= 'a' && ch <= 'z')
                    ch = char(ch - 'a' + 'A');
            std::int16_t keyword = LookUpKeyword(upper);
            // The resource keyword NOT works as the operator '~'. Any other keyword is illegal
            // here, while an ordinary name is an identifier and counts as 0.
            t.code = keyword == kTokNOT ? std::int16_t('~') : keyword ? std::int16_t(0) : std::int16_t(kTokIdentifier);
        } else if (c == '"') {
            ++p;
            while (p < end && *p != '"')
                p += (*p == '\\' && p + 1 < end) ? 2 : 1;
            if (p < end)
                ++p;
            t.code = 0;
        } else {
            char n = p[1];
            t.code = std::int16_t(c);
            int len = 1;
            switch (c) {
            case '|':
                if (n == '|') {
                    t.code = kTokOrOr;
                    len = 2;
                }
                break;
            case '&':
                if (n == '&') {
                    t.code = kTokAndAnd;
                    len = 2;
                }
                break;
            case '=':
                // A single '=' has no meaning in a condition, so it becomes an illegal token and
                // not an assignment.
                t.code = n == '=' ? std::int16_t(kTokEqEq) : std::int16_t(0);
                len = n == '=' ? 2 : 1;
                break;
            case '!':
                if (n == '=') {
                    t.code = kTokNotEq;
                    len = 2;
                }
                break;
            case '<':
                if (n == '=') {
                    t.code = kTokLessEq;
                    len = 2;
                } else if (n == '<') {
                    t.code = kTokShiftLeft;
                    len = 2;
                }
                break;
            case '>':
                if (n == '=') {
                    t.code = kTokGreaterEq;
                    len = 2;
                } else if (n == '>') {
                    t.code = kTokShiftRight;
                    len = 2;
                }
                break;
            case '*':
            case '+':
            case '-':
            case '/':
            case '%':
            case '^':
            case '(':
            case ')':
            case '?':
            case ':':
            case '~': break;
            default: t.code = 0; break;
            }
            p += len;
        }
        out.push_back(t);
    }
    return out;
}

struct IfOperand {
    std::uint32_t value = 0;
    bool isUnsigned = false;
};

struct IfEvaluation {
    std::vector<IfToken> tokens;
    std::size_t next = 0;
    bool failed = false;
    int nesting = 0;

    // Past the end it gives -100, which is neither ')' nor ':', so the callers need no separate
    // end test before comparing.
    std::int16_t Peek() const { return next < tokens.size() ? tokens[next].code : std::int16_t(-100); }
    bool AtEnd() const { return next >= tokens.size(); }
    // Reports the first error of an expression; the later ones would be consequences of it.
    // Setting `failed` also ends the loops and keeps further operands from being read.
    void Fail(std::int16_t code)
    {
        if (!failed)
            WinRC_ReportError(code);
        failed = true;
    }
};

IfOperand RCPrep_IfOperators(IfEvaluation &e, int minPrecedence);

IfOperand RCPrep_IfOperand(IfEvaluation &e)
{
    IfOperand r;
    if (e.failed)
        return r;
    if (e.AtEnd()) {
        e.Fail(112);
        return r;
    }
    // Each parenthesis or unary operator costs a level of recursion. The limit turns an endless
    // row of them into message 124 before the program's stack runs out.
    if (++e.nesting > kMaxIfNesting) {
        e.Fail(124);
        return r;
    }
    // The reference stays valid through the recursion below because the token list does not grow
    // during evaluation.
    const IfToken &t = e.tokens[e.next++];
    switch (t.code) {
    case kTokInteger:
        r.value = t.value;
        r.isUnsigned = t.isUnsigned;
        break;
    // A name still here after macro expansion is not defined, and its value is the 0 that `r`
    // starts with.
    case kTokIdentifier: break;
    case '(':
        // Starts again at the lowest precedence, so a complete expression, conditional included,
        // may stand in parentheses.
        r = RCPrep_IfOperators(e, 1);
        if (!e.failed) {
            if (e.Peek() != ')')
                e.Fail(115);
            else
                ++e.next;
        }
        break;
    case '+': r = RCPrep_IfOperand(e); break;
    case '-':
        r = RCPrep_IfOperand(e);
        r.value = 0u - r.value;
        break;
    case '!':
        r = RCPrep_IfOperand(e);
        r.value = r.value == 0 ? 1 : 0;
        break;
    case '~':
        r = RCPrep_IfOperand(e);
        r.value = ~r.value;
        break;
    default: e.Fail(105); break;
    }
    --e.nesting;
    return r;
}

// Climbs by precedence: reads one operand, then takes in operators that bind at least as tightly
// as `minPrecedence`. A looser operator is left unread for the caller.
IfOperand RCPrep_IfOperators(IfEvaluation &e, int minPrecedence)
{
    if (++e.nesting > kMaxIfNesting) {
        e.Fail(124);
        --e.nesting;
        return IfOperand{};
    }
    struct Leave {
        IfEvaluation &e;
        ~Leave() { --e.nesting; }
    } leave{e};
    IfOperand left = RCPrep_IfOperand(e);
    while (!e.failed && !e.AtEnd()) {
        std::int16_t op = e.Peek();
        int precedence = RCMach_Precedence(op);
        if (precedence == 0 || precedence < minPrecedence)
            break;
        ++e.next;
        // Both arms are computed before one is chosen, so a division by zero is reported even in
        // the arm that is not used. The last arm takes in everything that follows, which groups
        // nested conditionals to the right.
        if (op == '?') {
            IfOperand a = RCPrep_IfOperators(e, 1);
            if (e.failed)
                return a;
            if (e.Peek() != ':') {
                e.Fail(170);
                return a;
            }
            ++e.next;
            IfOperand b = RCPrep_IfOperators(e, 1);
            left = left.value != 0 ? a : b;
            continue;
        }
        // Asking for one more than the operator's own precedence groups equals to the left: in
        // 8-3-2 the right side of the first '-' is just 3, giving 5 and then 3. In 1+2*3 it takes
        // in 2*3.
        IfOperand right = RCPrep_IfOperators(e, precedence + 1);
        IfOperand r;
        // One unsigned operand makes the operation unsigned, as in C: -1 > 0u compares 0xFFFFFFFF
        // with 0 and is true.
        r.isUnsigned = left.isUnsigned || right.isUnsigned;
        r.value = RCMach_BinaryOp(r.isUnsigned ? &kRCUnsignedType : &kRCSignedType, left.value, op, right.value);
        left = r;
    }
    return left;
}

// Evaluates the rest of the line as an #if expression.
bool EvaluateIfLine()
{
    if (!RCPrep_LineHasMore()) {
        WinRC_ReportError(112);
        return false;
    }
    std::string raw = ReadLineText();
    std::string replaced;
    // Must come before the macros are expanded. With A defined as 0, "defined A" would otherwise
    // turn into "defined 0" and fail.
    if (!ReplaceDefined(raw, replaced))
        return false;
    IfEvaluation e;
    e.tokens = TokeniseIfLine(ExpandLine(replaced));
    IfOperand r = RCPrep_IfOperators(e, 1);
    // The whole line must be used up; in "1 2" the second number is left over and reported.
    if (!e.failed && !e.AtEnd())
        e.Fail(105);
    return r.value != 0;
}

// ---- the directives -------------------------------------------------------------

void IncludeDirective()
{
    if (!RCPrep_LineHasMore()) {
        WinRC_ReportError(112);
        return;
    }
    std::string text;
    std::size_t i = 0;
    // A name written directly is taken character for character, so a macro name inside it is not
    // replaced. Any other text is expanded first and must then give one of the two quoted forms.
    if (*S->p == '"' || *S->p == '<') {
        const char *start = S->p;
        char close = *S->p == '"' ? '"' : '>';
        ++S->p;
        while (S->p < S->end && *S->p != close && *S->p != '\r')
            ++S->p;
        if (S->p < S->end && *S->p == close)
            ++S->p;
        text.assign(start, std::size_t(S->p - start));
    } else {
        text = ExpandLine(ReadLineText());
        while (i < text.size() && IsBlank(static_cast<unsigned char>(text[i])))
            ++i;
    }
    if (i >= text.size() || (text[i] != '"' && text[i] != '<')) {
        WinRC_ReportError(117);
        SkipLine();
        return;
    }
    char close = text[i] == '"' ? '"' : '>';
    std::size_t stop = text.find(close, i + 1);
    if (stop == std::string::npos) {
        WinRC_ReportError(117);
        SkipLine();
        return;
    }
    std::string name = text.substr(i + 1, stop - i - 1);
    if (name.size() > kMaxIncludeName) {
        WinRC_ReportError(106);
        SkipLine();
        return;
    }
    bool trailing = false;
    for (std::size_t k = stop + 1; k < text.size(); ++k)
        if (!IsBlank(static_cast<unsigned char>(text[k])))
            trailing = true;
    // Checks both what the expansion left behind the closing mark and what still stands on the
    // line. The file is included all the same.
    if (trailing || RCPrep_LineHasMore()) {
        WinRC_ReportError(113);
        SkipLine();
    }
    if (FindMacro(kOnceMarker + name.substr(0, kMaxOnceName)))
        return;
    // Has to come last: it saves the scan offset, now at the end of the directive's line, and
    // moves the scanner into the new file.
    RCPrep_PushFile(name.c_str(), close == '"');
}

void LineDirective()
{
    if (!RCPrep_LineHasMore()) {
        WinRC_ReportError(112);
        return;
    }
    std::string text = ExpandLine(ReadLineText());
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < text.size() && IsBlank(static_cast<unsigned char>(text[i])))
            ++i;
    };
    blanks();
    if (i >= text.size() || !IsDigit(static_cast<unsigned char>(text[i]))) {
        WinRC_ReportError(117);
        return;
    }
    std::uint32_t n = 0;
    bool overflow = false;
    const char *after = ScanDigits(text.c_str() + i, 10, &n, &overflow);
    i = std::size_t(after - text.c_str());
    while (i < text.size() && (text[i] == 'u' || text[i] == 'U' || text[i] == 'l' || text[i] == 'L'))
        ++i;
    if (overflow) {
        WinRC_ReportError(154);
        return;
    }
    // The CR that ends this line makes the next line number n.
    S->line = n - 1;
    blanks();
    if (i >= text.size())
        return;
    if (text[i] != '"') {
        WinRC_ReportError(117);
        return;
    }
    // A missing closing quote is accepted, and the name is then the rest of the line.
    std::size_t stop = text.find('"', i + 1);
    std::string name = text.substr(i + 1, stop == std::string::npos ? std::string::npos : stop - i - 1);
    if (name.size() > kMaxIncludeName) {
        WinRC_ReportError(106);
        return;
    }
    // The text and diskFileId stay as they are: messages show the new name and number, while their
    // excerpts still come from the text being read.
    FileRecord *f = TopFile();
    f->fileId = S->host->LineFile(name, f->fileId);
    f->path = name;
    if (stop != std::string::npos) {
        i = stop + 1;
        blanks();
        if (i < text.size())
            WinRC_ReportError(113);
    }
}

void RCPrep_Pragma()
{
    if (!RCPrep_LineHasMore())
        return;
    S->expansionEnabled = false;
    if (!IsIdentStart(static_cast<unsigned char>(*S->p))) {
        SkipLine();
        return;
    }
    std::string word = ReadIdentifierRaw();
    if (word == "once") {
        if (!RCPrep_LineHasMore()) {
            // The mark is an empty macro under a name the script cannot write, so it lasts for the
            // whole compile and needs no table of its own.
            std::string marker = kOnceMarker + TopFile()->bareName.substr(0, kMaxOnceName);
            if (!FindMacro(marker)) {
                auto m = std::make_unique<Macro>();
                m->name = marker;
                S->macros[marker] = std::move(m);
            }
            return;
        }
        if (IsIdentStart(static_cast<unsigned char>(*S->p))) {
            std::string next = ReadIdentifierRaw();
            if (next == "on")
                S->onceOn = true;
            else if (next == "off")
                S->onceOn = false;
        } else {
            ++S->p;
        }
        ExpectLineEnd();
    } else if (word == "options") {
        // Each test moves the scanner past what it accepts, so their order is the grammar of
        // "align = value". The setting is checked for form and has no other effect.
        if (RCPrep_LineHasMore() && IsIdentStart(static_cast<unsigned char>(*S->p)) && ReadIdentifierRaw() == "align" &&
            RCPrep_LineHasMore() && *S->p == '=') {
            ++S->p;
            if (RCPrep_LineHasMore() && IsIdentStart(static_cast<unsigned char>(*S->p))) {
                std::string value = ReadIdentifierRaw();
                if (value == "reset" || value == "mac68k" || value == "mac68k4byte" || value == "power") {
                    ExpectLineEnd();
                    return;
                }
            }
        }
        SkipLine();
    } else if (word == "push" || word == "pop") {
        ExpectLineEnd();
    } else {
        // code_page is read and has no effect (text stays 8-bit); unknown
        // pragmas are ignored.
        SkipLine();
    }
}

void IfdefDirective(bool wantDefined)
{
    // Inside skipped text the condition is not looked at, but the group is still opened so that
    // its #endif is paired with it. State 3 keeps its #elif and #else branches skipped too.
    if (Skipped()) {
        SkipLine();
        OpenGroup(3);
        return;
    }
    S->expansionEnabled = false;
    bool condition = false;
    if (!RCPrep_LineHasMore()) {
        WinRC_ReportError(112);
    } else if (!IsIdentStart(static_cast<unsigned char>(*S->p))) {
        WinRC_ReportError(107);
        SkipLine();
    } else {
        bool exists = FindMacro(ReadIdentifierRaw()) != nullptr;
        ExpectLineEnd();
        condition = exists == wantDefined;
    }
    // After a malformed condition the group counts as false; it is opened in any case, so the
    // matching #endif raises no second message.
    OpenGroup(condition ? 0 : 1);
}

void IfDirective()
{
    if (Skipped()) {
        SkipLine();
        OpenGroup(3);
        return;
    }
    OpenGroup(EvaluateIfLine() ? 0 : 1);
}

void ElifDirective()
{
    // States 2 and 4 mean that an #else has gone by, after which no further #elif is allowed; the
    // #else directive makes the same test.
    if (S->condDepth == 0 || S->condState == 2 || S->condState == 4) {
        WinRC_ReportError(118);
        SkipLine();
        return;
    }
    if (S->condState == 1) {
        if (EvaluateIfLine())
            S->condState = 0;
        SkipLine();
    } else {
        // A branch was already taken, so the group is skipped from here to its end and the
        // expression is not evaluated. State 3 stays 3.
        if (S->condState == 0)
            S->condState = 3;
        SkipLine();
    }
}

void ElseDirective()
{
    if (S->condDepth == 0 || S->condState == 2 || S->condState == 4) {
        WinRC_ReportError(118);
        SkipLine();
        return;
    }
    ExpectLineEnd();
    // State 1 means no branch was taken, so this one is read; from 0 or 3 it is skipped.
    S->condState = S->condState == 1 ? 2 : 4;
}

void EndifDirective()
{
    if (S->condDepth == 0) {
        WinRC_ReportError(118);
        SkipLine();
        return;
    }
    ExpectLineEnd();
    --S->condDepth;
    // Brings back the state of the enclosing group, so text after an inner #endif is read or
    // skipped as it was before the inner group.
    S->condState = std::int16_t(S->condStack.back());
    S->condStack.pop_back();
}

// Marks the directive that starts at the scan position as the place of
// its diagnostics.
void MarkDirective()
{
    // Messages take their place from S->current, so this makes them point at the directive. The
    // length reaches from the '#' to the end of the line.
    Token t;
    t.file = S->files.back();
    t.line = S->line;
    t.offset = std::uint32_t(TopOffset());
    const char *q = S->p;
    while (q < S->end && *q != '\r')
        ++q;
    t.length = std::uint32_t(q - S->p);
    S->current = std::move(t);
}

// A conditional directive by name; false for any other name.
bool ConditionalDirective(const std::string &name)
{
    if (name == "if")
        IfDirective();
    else if (name == "ifdef")
        IfdefDirective(true);
    else if (name == "ifndef")
        IfdefDirective(false);
    else if (name == "elif")
        ElifDirective();
    else if (name == "else")
        ElseDirective();
    else if (name == "endif")
        EndifDirective();
    else
        return false;
    S->expansionEnabled = true;
    return true;
}

// Passes the text of false groups; only conditional directives are
// carried out there.
void RCPrep_SkipGroup()
{
    while (Skipped()) {
        SkipLineBlanks();
        if (S->p >= S->end) {
            // A false group may run past the end of an included file; skipping then goes on in the
            // file that included it.
            if (S->files.size() > 1) {
                PopFile();
                continue;
            }
            WinRC_ReportError(102);
            // Closes all groups, which ends the loop and keeps RCPrep_Compile from adding message
            // 119 for the same mistake.
            S->condDepth = 0;
            S->condState = 0;
            S->condStack.clear();
            return;
        }
        char c = *S->p;
        if (c == '\r') {
            ++S->p;
            NewLine();
        } else if (c == '#') {
            MarkDirective();
            ++S->p;
            SkipLineBlanks();
            std::string name;
            if (S->p < S->end && IsIdentStart(static_cast<unsigned char>(*S->p)))
                name = ReadIdentifierRaw();
            if (!ConditionalDirective(name))
                SkipLine();
        } else {
            // Moves on to the line's end, so a '#' is examined just as the first character of a
            // line. Multi-line comments are passed whole, and directives inside them do not count.
            SkipLine();
        }
    }
}

// '#' at the start of a line: carries out the directive.
void RCPrep_Directive()
{
    // Put back on each way out, so that messages after the directive refer again to the token the
    // parser is working on.
    Token saved = S->current;
    MarkDirective();
    ++S->p;
    SkipLineBlanks();
    if (S->p >= S->end && S->files.size() <= 1 && S->levels.empty()) {
        WinRC_ReportError(102);
        S->current = std::move(saved);
        return;
    }
    // A '#' alone on its line is allowed and does nothing.
    if (*S->p == '\r' || S->p >= S->end) {
        S->current = std::move(saved);
        return;
    }
    std::string name;
    if (IsIdentStart(static_cast<unsigned char>(*S->p)))
        name = ReadIdentifierRaw();
    if (name == "define") {
        DefineDirective();
    } else if (name == "undef") {
        UndefDirective();
    } else if (name == "include") {
        IncludeDirective();
    } else if (name == "line") {
        LineDirective();
    } else if (name == "error") {
        WinRC_ReportError(117);
        SkipLine();
    } else if (name == "pragma") {
        RCPrep_Pragma();
    } else if (!ConditionalDirective(name)) {
        RCPrep_SetMessageName(name);
        WinRC_ReportError(104);
        SkipLine();
    }
    S->expansionEnabled = true;
    // Skipping happens at once, so Scan does not get to see the text of a false group.
    if (Skipped())
        RCPrep_SkipGroup();
    S->current = std::move(saved);
}

// ---- tokens -------------------------------------------------------------------

// Reads one character of a literal after escape processing; false at the
// end of the line or text (nothing consumed then).
bool ReadLiteralChar(char quote, std::uint32_t *out, bool *closed)
{
    *closed = false;
    if (S->p >= S->end || *S->p == '\r')
        return false;
    unsigned char c = static_cast<unsigned char>(*S->p);
    if (c == static_cast<unsigned char>(quote)) {
        // Inside a string a doubled quote stands for one quote: "a""b" gives a"b. In a character
        // constant this form does not exist.
        if (quote == '"' && S->p[1] == '"') {
            S->p += 2;
            *out = '"';
            return true;
        }
        ++S->p;
        *closed = true;
        return true;
    }
    if (c != '\\') {
        ++S->p;
        *out = c;
        return true;
    }
    ++S->p;
    if (S->p >= S->end || *S->p == '\r')
        return false;
    c = static_cast<unsigned char>(*S->p++);
    switch (c) {
    case 'a': *out = 8; return true;
    case 'n': *out = 10; return true;
    case 'r': *out = 13; return true;
    case 't': *out = 9; return true;
    case 'x': {
        std::uint32_t v = 0;
        int n = 0;
        // Takes at most two hex digits, so "\x414" is the character 0x41 followed by the digit 4.
        while (n < 2 && S->p < S->end && IsHex(static_cast<unsigned char>(*S->p))) {
            char h = *S->p++;
            v = v * 16 + std::uint32_t(IsDigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
            ++n;
        }
        if (n == 0)
            WinRC_ReportError(100);
        *out = v;
        return true;
    }
    default:
        if (c >= '0' && c <= '7') {
            std::uint32_t v = c - '0';
            int n = 1;
            // Takes at most three octal digits; "\101" is 65. Three digits can exceed a byte:
            // "\777" is 511, which is reported and cut to 255.
            while (n < 3 && S->p < S->end && *S->p >= '0' && *S->p <= '7') {
                v = v * 8 + std::uint32_t(*S->p++ - '0');
                ++n;
            }
            if (v > 255)
                WinRC_ReportError(100);
            *out = v & 0xFF;
            return true;
        }
        *out = c;
        return true;
    }
}

void ScanString(Token &t)
{
    ++S->p;
    t.code = kTokString;
    t.text.clear();
    for (;;) {
        std::uint32_t ch = 0;
        bool closed = false;
        if (AtContinuation()) {
            SkipContinuation();
            continue;
        }
        if (!ReadLiteralChar('"', &ch, &closed)) {
            // A string left open keeps the text read so far. The message depends on where the text
            // ran out: 102 in the main file, 101 in an included file or at a line end, 105 inside
            // an expansion.
            if (S->p >= S->end)
                WinRC_ReportError(InFile() ? (S->files.size() == 1 ? 102 : 101) : 105);
            else
                WinRC_ReportError(101);
            return;
        }
        if (closed)
            return;
        t.text += char(ch);
    }
}

void ScanCharConstant(Token &t)
{
    ++S->p;
    t.code = kTokInteger;
    std::uint32_t value = 0;
    int count = 0;
    for (;;) {
        std::uint32_t ch = 0;
        bool closed = false;
        if (!ReadLiteralChar('\'', &ch, &closed)) {
            WinRC_ReportError(100);
            t.value = 0;
            t.kind = kIntPlain;
            return;
        }
        if (closed)
            break;
        // The first character ends up highest: 'ab' gives 0x6162. The shift drops characters
        // beyond four, and the count below reports them.
        value = (value << 8) | (ch & 0xFF);
        ++count;
    }
    if (count == 0 || count > 4) {
        WinRC_ReportError(100);
        t.value = 0;
        t.kind = kIntPlain;
        return;
    }
    if (count == 1) {
        // A single character is extended with its sign, so '\xFF' has the value 0xFFFFFFFF.
        t.value = std::uint32_t(std::int32_t(std::int8_t(value)));
        t.kind = kIntPlain;
    } else {
        t.value = value;
        t.kind = count == 2 ? kIntUnsigned : kIntUnsignedLong;
    }
}

void ScanNumber(Token &t)
{
    t.code = kTokInteger;
    std::uint32_t value = 0;
    bool overflow = false;
    const char *after;
    if (S->p[0] == '0' && (S->p[1] == 'x' || S->p[1] == 'X')) {
        after = ScanDigits(S->p + 2, 16, &value, &overflow);
    } else if (S->p[0] == '0') {
        after = ScanDigits(S->p, 8, &value, &overflow);
        // An 8 or 9 makes an octal constant out of range.
        const char *q = after;
        while (q < S->end && IsDigit(static_cast<unsigned char>(*q)))
            ++q;
        // ScanDigits stopped at an 8 or 9, as in 089. The remaining digits are consumed with the
        // number, so they do not come back as a second token.
        if (q != after) {
            overflow = true;
            after = q;
        }
    } else {
        after = ScanDigits(S->p, 10, &value, &overflow);
    }
    S->p = after;
    if (overflow) {
        WinRC_ReportError(154);
        value = 0;
    }
    bool u = false, l = false;
    // Two rounds accept one 'u' and one 'l' in either order; a repeated letter is left for the
    // check at the end.
    for (int i = 0; i < 2; ++i) {
        char c = *S->p;
        if ((c == 'u' || c == 'U') && !u) {
            u = true;
            ++S->p;
        } else if ((c == 'l' || c == 'L') && !l) {
            l = true;
            ++S->p;
        }
    }
    // A value with the top bit set is unsigned even without a suffix, so 0x80000000 gets
    // kIntUnsigned and 0x80000000L kIntUnsignedLong.
    bool top = (value & 0x80000000u) != 0;
    if (l)
        t.kind = (u || top) ? kIntUnsignedLong : kIntLong;
    else
        t.kind = (u || top) ? kIntUnsigned : kIntPlain;
    t.value = value;
    if (S->p < S->end &&
        (IsIdentStart(static_cast<unsigned char>(*S->p)) || IsDigit(static_cast<unsigned char>(*S->p)))) {
        // Letters or digits stuck to the number are reported and dropped; left in place they would
        // become a separate token.
        WinRC_ReportError(105);
        while (S->p < S->end &&
               (IsIdentStart(static_cast<unsigned char>(*S->p)) || IsDigit(static_cast<unsigned char>(*S->p))))
            ++S->p;
    }
}

void MarkTokenStart(Token &t)
{
    t.file = S->files.back();
    t.line = S->line;
    // Text of an expansion has no offset in the file, so its tokens take the place of the macro
    // name that produced them.
    t.offset = InFile() ? std::uint32_t(TopOffset()) : S->invocationOffset;
}

// Scans the next token of the current buffers.
void Scan(Token &t)
{
    t = Token{};
    for (;;) {
        // Stops moving as soon as a level is pushed, which leaves it at the start of the macro
        // name while the expansion is read.
        if (InFile())
            S->invocationOffset = std::uint32_t(TopOffset());
        const char *start = S->p;
        unsigned char c = static_cast<unsigned char>(*S->p);
        if (S->p >= S->end) {
            // Expansions run out before files, and included files before the main one. At the end
            // of the main file the position does not move, so asking again gives kTokEnd again.
            if (!S->levels.empty()) {
                PopLevel();
                continue;
            }
            if (S->files.size() > 1) {
                PopFile();
                continue;
            }
            MarkTokenStart(t);
            t.code = kTokEnd;
            return;
        }
        if (c == 0) {
            // A NUL inside the text.
            MarkTokenStart(t);
            WinRC_ReportError(105);
            ++S->p;
            continue;
        }
        if (IsBlank(c)) {
            ++S->p;
            continue;
        }
        // An LF after the CR counts as a blank, so the pair ends one line. With raw data on, the
        // line end itself becomes a comma token, which separates values on different lines.
        if (c == '\r') {
            ++S->p;
            if (InFile())
                NewLine();
            t.lineEndBefore = true;
            if (S->rawData) {
                MarkTokenStart(t);
                t.code = ',';
                t.text = ",";
                return;
            }
            continue;
        }
        if (AtContinuation()) {
            SkipContinuation();
            continue;
        }
        if (c == '/' && S->p[1] == '/') {
            SkipLineComment();
            continue;
        }
        if (c == '/' && S->p[1] == '*') {
            SkipBlockComment();
            continue;
        }
        if (c == ';') {
            SkipLineComment();
            continue;
        }
        if (c == 26) {
            // A byte 26 that is the last one of the main file's text ends it quietly; anywhere
            // else it is reported and skipped.
            if (S->p + 1 >= S->end && S->files.size() == 1 && S->levels.empty()) {
                S->p = S->end;
                continue;
            }
            MarkTokenStart(t);
            WinRC_ReportError(105);
            ++S->p;
            continue;
        }
        // lineStart stays true through blanks and is cleared by the first token, so a '#' may be
        // indented. One that comes out of a macro is not a directive.
        if (c == '#' && S->lineStart && InFile()) {
            RCPrep_Directive();
            continue;
        }
        bool lineEnd = t.lineEndBefore || S->lineStart;
        MarkTokenStart(t);
        t.lineEndBefore = lineEnd;
        S->lineStart = false;
        if (IsIdentStart(c)) {
            // The prefix is dropped: L"abc" gives the same token as "abc", apart from a longer
            // extent in the source.
            if (c == 'L' && (S->p[1] == '"' || S->p[1] == '\'')) {
                ++S->p;
                if (*S->p == '"')
                    ScanString(t);
                else
                    ScanCharConstant(t);
                t.length = std::uint32_t(S->p - start);
                return;
            }
            const char *nameStart = S->p;
            while (S->p < S->end && IsIdentChar(static_cast<unsigned char>(*S->p)))
                ++S->p;
            std::size_t n = std::size_t(S->p - nameStart);
            std::string name(nameStart, n < kMaxIdentifier ? n : kMaxIdentifier);
            // Names inside an expansion are not looked up, because ExpandMacro has already
            // replaced what may be replaced.
            if (S->expansionEnabled && InFile()) {
                if (Macro *m = FindMacro(name); m && !m->busy) {
                    if (ExpandAtScanner(m)) {
                        // The first token of the expansion stands where the macro name stood, so
                        // it inherits whether a line end came before it.
                        t.lineEndBefore = lineEnd;
                        continue;
                    }
                }
            }
            std::string upper = name;
            for (char &ch : upper)
                if (ch >= 'a' && ch <= 'z')
                    ch = char(ch - 'a' + 'A');
            std::int16_t keyword = LookUpKeyword(upper);
            t.code = keyword ? keyword : std::int16_t(kTokIdentifier);
            // The keyword is found in any case, but the text keeps the script's spelling, for uses
            // where the word is just a name.
            t.text = std::move(name);
            t.length = std::uint32_t(S->p - start);
            return;
        }
        if (IsDigit(c)) {
            ScanNumber(t);
        } else if (c == '"') {
            ScanString(t);
        } else if (c == '\'') {
            ScanCharConstant(t);
        } else {
            char n = S->p[1];
            std::int16_t code = c;
            int len = 1;
            switch (c) {
            case '|':
                if (n == '|') {
                    code = kTokOrOr;
                    len = 2;
                }
                break;
            case '&':
                if (n == '&') {
                    code = kTokAndAnd;
                    len = 2;
                }
                break;
            case '=':
                if (n == '=') {
                    code = kTokEqEq;
                    len = 2;
                }
                break;
            case '!':
                if (n == '=') {
                    code = kTokNotEq;
                    len = 2;
                }
                break;
            case '<':
                if (n == '=') {
                    code = kTokLessEq;
                    len = 2;
                } else if (n == '<') {
                    code = kTokShiftLeft;
                    len = 2;
                }
                break;
            case '>':
                if (n == '=') {
                    code = kTokGreaterEq;
                    len = 2;
                } else if (n == '>') {
                    code = kTokShiftRight;
                    len = 2;
                }
                break;
            // Braces give the codes of BEGIN and END, so the parser need not tell the two
            // notations apart.
            case '{': code = kTokBEGIN; break;
            case '}': code = kTokEND; break;
            case '*':
            case '+':
            case '-':
            case '/':
            case '%':
            case '^':
            case ':':
            case '.':
            case '@':
            case '$':
            case '(':
            case ')':
            case ',':
            case '?':
            case '[':
            case '\\':
            case ']':
            case '`':
            case '~':
            case '#': break;
            default:
                WinRC_ReportError(105);
                ++S->p;
                continue;
            }
            t.code = code;
            t.text.assign(S->p, std::size_t(len));
            S->p += len;
        }
        t.length = std::uint32_t(S->p - start);
        return;
    }
}

// Must be taken before the token is scanned, as it records the place to which RCPrep_PushFile may
// have to return.
Rewind TakeRewind()
{
    Rewind r;
    r.valid = S->levels.empty();
    r.fileCount = S->files.size();
    r.offset = S->levels.empty() && !S->files.empty() ? TopOffset() : 0;
    r.line = S->line;
    r.lineStart = S->lineStart;
    return r;
}

void NextRaw(Token &t)
{
    if (!S->pushback.empty()) {
        t = std::move(S->pushback.back());
        S->pushback.pop_back();
        return;
    }
    Scan(t);
    // In preprocess mode string literals stay separate tokens, and nothing is read ahead.
    if (t.code != kTokString || S->host->PreprocessMode() != 0)
        return;
    // Adjacent string literals are one.
    for (;;) {
        // Finding the end of a row of strings takes one token too many. That token goes to
        // `pushback`, and the position before it to S->rewind.
        Rewind r = TakeRewind();
        Token next;
        Scan(next);
        if (next.code != kTokString) {
            S->rewind = r;
            S->pushback.push_back(std::move(next));
            return;
        }
        t.text += next.text;
        // The token now reaches to the end of the last piece. If that piece lies at a smaller
        // offset, as in another file, the old length is kept, because the unsigned difference
        // would wrap.
        t.length = next.offset + next.length > t.offset ? next.offset + next.length - t.offset : t.length;
    }
}

void SetCurrent(const Token &t)
{
    gRCToken.code = t.code;
    gRCToken.kind = t.kind;
    gRCToken.value = t.value;
    gRCToken.text = t.text;
    gRCToken.lineEndBefore = t.lineEndBefore;
    gRCToken.fromHeader = t.file && t.file->header;
    // Numbers and punctuation leave the last name in place, so a message about them can still
    // mention the word they followed.
    if (t.code == kTokIdentifier || (t.code >= kTokFirstKeyword && t.code <= kTokLastKeyword))
        S->messageName = t.text;
}

std::string BareName(const std::string &path)
{
    std::size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Line ends of included files come as the framework gives them: a lone LF
// also ends a line, so that a text is read alike on every host.
void NormaliseLineEnds(std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            text[i] = '\r';
}

// Leaves S->p and S->end pointing at nothing valid, so no scanning may follow. Records still held
// by S->current live on until the state is gone.
void CloseAllFiles()
{
    S->levels.clear();
    S->files.clear();
    S->pushback.clear();
}

std::string FormatTime(const char *format, const std::tm &tm)
{
    char buffer[64];
    std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, n);
}

}  // namespace

int RCPrep_CurrentDiskFileId() { return S && !S->files.empty() ? S->files.back()->diskFileId : -1; }

std::int16_t RCPrep_GetToken()
{
    Token t;
    NextRaw(t);
    S->current = t;
    SetCurrent(S->current);
    return t.code;
}

// A null `name` asks the host for the main file. True means reading can go on, not that a file was
// pushed: a file skipped under "once" also gives true.
bool RCPrep_PushFile(const char *name, bool quoted)
{
    if (int(S->files.size()) - 1 >= kMaxFileDepth) {
        WinRC_ReportError(243);
        return false;
    }
    auto record = std::make_shared<FileRecord>();
    if (name) {
        std::size_t n = std::strlen(name);
        record->header = n >= 2 && name[n - 2] == '.' && (name[n - 1] == 'h' || name[n - 1] == 'H');
        bool already = false;
        if (!S->host->FindFile(name, quoted, &record->path, &record->fileId, &record->text, &already)) {
            std::string cut(name, n < 63 ? n : 63);
            RCPrep_SetMessageName(cut);
            // With no file open there is no script to point at, so message 1 is used; otherwise
            // 151 refers to the including line, with the name set just above.
            WinRC_ReportError(S->files.empty() ? 1 : 151);
            return false;
        }
        if (already && S->onceOn)
            return true;
    } else {
        if (!S->host->MainFile(&record->path, &record->fileId, &record->text))
            WinRC_ReportError(1);
    }
    record->diskFileId = record->fileId;
    // Must precede entering the buffer, since offsets and the scanner's CR tests refer to the
    // converted text.
    NormaliseLineEnds(record->text);
    record->bareName = BareName(record->path);
    // A token read ahead in the including file is read again after the
    // included file.
    if (!S->pushback.empty() && S->rewind.valid && S->rewind.fileCount == S->files.size() && S->levels.empty()) {
        // The look-ahead token is dropped and the saved offset set back to where it began. This
        // works while the same file is on top and no expansion is open.
        S->pushback.clear();
        S->files.back()->offset = S->rewind.offset;
        S->line = S->rewind.line;
    } else {
        SaveTopOffset();
    }
    S->rewind.valid = false;
    if (!S->files.empty())
        S->files.back()->line = S->line;
    // Has to be noted before the push, after which the stack is no longer empty.
    bool main = S->files.empty();
    S->files.push_back(std::move(record));
    // TopText prefers levels to files, so one left open would hide the new file. The file below
    // resumes at the offset saved before its expansion was pushed.
    S->levels.clear();
    EnterTopBuffer(0);
    S->line = 1;
    S->lineStart = true;
    // The prefix file goes on top of the main file, which has not been read yet, so it is read
    // first and the main file then starts at its offset 0.
    if (main) {
        std::string prefix = S->host->PrefixFileName();
        if (!prefix.empty())
            RCPrep_PushFile(prefix.c_str(), true);
    }
    return true;
}

bool RCPrep_FindDataFile(const char *name, std::string *bytes, std::int16_t *osError)
{
    return S->host->ReadDataFile(name, bytes, osError);
}

void RCPrep_SetRawData(bool on) { S->rawData = on; }

void RCPrep_SetMessageName(const std::string &name)
{
    if (S)
        S->messageName = name;
}

const std::string &RCPrep_MessageName()
{
    static const std::string kEmpty;
    // A reference is returned, so the empty answer outside a compile needs an object that outlives
    // the call.
    return S ? S->messageName : kEmpty;
}

std::uint32_t RCPrep_LineTotal() { return S ? S->lineTotal : 0; }

bool RCPrep_AtLineEnd()
{
    // When a token was read ahead, the scanner already stands behind it, so the answer comes from
    // the token itself.
    if (!S->pushback.empty())
        return S->pushback.back().lineEndBefore || S->pushback.back().code == kTokEnd;
    if (!S->levels.empty())
        return false;
    // Looks past blanks and comments and then puts the position and both line counts back, so the
    // question changes nothing for the next token.
    const char *save = S->p;
    std::uint32_t line = S->line, total = S->lineTotal;
    SkipLineBlanks();
    bool atEnd = S->p >= S->end || *S->p == '\r';
    S->p = save;
    S->line = line;
    S->lineTotal = total;
    return atEnd;
}

void RCPrep_GetMessagePosition(RCDiagnostic *d, std::string *excerpt, std::string *file)
{
    excerpt->clear();
    file->clear();
    if (!S || S->files.empty()) {
        d->file = nullptr;
        d->fileId = -1;
        d->sourceLine = nullptr;
        return;
    }
    const Token &t = S->current;
    // The token's own file comes first, since it may have been popped while the token was still
    // being used.
    const FileRecord *f = t.file ? t.file.get() : S->files.back().get();
    *file = f->path;
    std::uint32_t offset = t.offset <= f->text.size() ? t.offset : std::uint32_t(f->text.size());
    // The excerpt: at most 125 characters of the token's line, tabs as spaces.
    std::uint32_t begin = offset;
    // Goes back at most 120 characters, so of the 125 shown the token's start is always among them
    // or right at the end of the excerpt.
    while (begin > 0 && offset - begin < 120 && f->text[begin - 1] != '\r' && f->text[begin - 1] != '\n')
        --begin;
    std::uint32_t stop = begin;
    while (stop < f->text.size() && stop - begin < 125 && f->text[stop] != '\r')
        ++stop;
    for (std::uint32_t i = begin; i < stop; ++i) {
        char c = f->text[i];
        *excerpt += (c == '\t' || c == 0) ? ' ' : c;
    }
    // `d` points into the caller's strings, which must stay alive and unchanged for as long as the
    // diagnostic is used.
    d->file = file->c_str();
    d->fileId = f->fileId;
    d->sourceLine = excerpt->c_str();
    d->line = t.line ? t.line : S->line;
    d->column = offset - begin;
    std::uint32_t length = t.length;
    // A token may reach beyond the excerpt, as joined strings do. With column 10, length 200 and
    // an excerpt of 125 characters, 115 remain.
    if (d->column + length > excerpt->size())
        length = std::uint32_t(excerpt->size()) - d->column;
    d->tokenLength = length;
    d->lineOffset = begin;
    d->tokenOffset = offset;
}

bool RCPrep_Compile(RCHost &host)
{
    PrepState state;
    // The previous state is put back on each way out, including the early one, because `state`
    // ends with this function.
    PrepState *outer = S;
    S = &state;
    state.host = &host;
    WinRC_ResetDiagnostics();
    bool ok = false;
    try {
        if (host.DisplayLines(0) != 0) {
            S = outer;
            return false;
        }
        state.nextProgress = TickCount() + kProgressTicks;
        Res_InitCodePage();
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::string day = FormatTime("%d", tm);
        // A one-digit day is padded with a blank, as in C's __DATE__: "05" becomes " 5".
        if (!day.empty() && day[0] == '0')
            day[0] = ' ';
        state.date = FormatTime("%b ", tm) + day + FormatTime(" %Y", tm);
        state.time = FormatTime("%H:%M:%S", tm);
        AddPredefined("__LINE__", kPreLine);
        AddPredefined("__FILE__", kPreFile);
        AddPredefined("__DATE__", kPreDate);
        AddPredefined("__TIME__", kPreTime);
        AddPredefined("__QUORZL__", kPreQuorzl);
        AddPredefined("RC_INVOKED", kPreRcInvoked);
        AddPredefined("WIN32", kPreWin32);
        AddPredefined("_WIN32", kPreWin32);
        AddPredefined("__option", kPreOption);
        // The stored count is one more than the number of parameters, so 2 makes the macro take
        // one argument.
        state.macros["__option"]->paramCountPlusOne = 2;
        AddPredefined("__INTEL__", kPreIntel);
        if (RCPrep_PushFile(nullptr, false)) {
            WinRC_ParseStatements();
            // The parser has returned, so a group still open has no #endif.
            if (state.condDepth > 0)
                WinRC_ReportError(119);
            if (host.DisplayLines(std::int32_t(state.lineTotal)) != 0)
                WinRC_SetErrorSeen();
        }
        CloseAllFiles();
    } catch (const WinRCStop &) {
        // Reached when WinRCStop ends the parse from any depth; the last line count is shown, and
        // the files are closed as after a normal end.
        host.DisplayLines(std::int32_t(state.lineTotal));
        CloseAllFiles();
    } catch (const std::bad_alloc &) {
        WinRC_SetOutOfMemory();
        CloseAllFiles();
    }
    Res_ResetCodePage();
    // Success is read from the diagnostic flags, so errors after which parsing went on count as
    // well.
    ok = !WinRC_ErrorSeen() && !WinRC_OutOfMemory();
    if (WinRC_OutOfMemory()) {
        // Built by hand and sent straight to the host, without a source position, as the files are
        // closed by now.
        RCDiagnostic d{};
        d.message = WinRC_StringText(2);
        d.kind = 2;
        d.number = 0;
        d.fileId = -1;
        host.Report(d);
    }
    S = outer;
    return ok;
}
