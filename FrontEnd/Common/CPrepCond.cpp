// Conditional compilation: the stack of open #if groups, the skipping of
// groups not taken, and the evaluation of #if and #elif conditions.
#include "FrontEnd/Common/CPrepCond.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepMacro.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The limit counts entries of gStack, which the open files share, so an #if in an included file
// adds to those open around the #include. Push gives up on the 65th.
constexpr int kMaxNesting = 64;

// The states of an open conditional.
enum State : std::uint8_t {
    kTaking = 0,      // in the group that was taken
    kSearching = 1,   // skipping; a later #elif or #else may be taken
    kElseTaking = 2,  // in the #else group, taken
    kSkipAll = 3,     // skipping inside a skipped group
    kDone = 4,        // skipping after a group was taken (or in a skipped #else)
};

// One entry stands for one open #if, #ifdef or #ifndef. Conditionals nested in a skipped group get
// no entry; SkipGroups counts them in a local depth instead.
struct Entry {
    State state;
    bool sawElse;
    bool sawAlternative;  // an #elif or #else of this conditional was met
};

// The innermost conditional is at the back. lexer_conditional_unwind cuts the stack down when a
// file ends inside a group, so the entries of an ended file do not reach its includer.
std::vector<Entry> gStack;
NameNode *gGuardName = nullptr;
NameNode *gLastOperand = nullptr;  // the name of the #ifndef carried out last

bool Skipping(State s) { return s == kSearching || s == kSkipAll || s == kDone; }

// --- #if expressions ------------------------------------------------------

struct Value {
    // The bits are kept in two's complement whatever the type; uns decides how division, right
    // shift and comparison read them.
    std::uint64_t v = 0;
    bool uns = false;
};

// Values are 32-bit longs, or 64-bit long longs with longlong_prepeval or
// c99; a value keeps the width of its type.
bool Wide() { return copts.longlong_prepeval || copts.c9x; }

// Brings a value back to the form that the 64-bit arithmetic here relies on. In 32-bit mode the
// bits 0xFFFFFFFF become 0xFFFFFFFFFFFFFFFF (-1) when signed and stay 0xFFFFFFFF when unsigned, so
// a plain 64-bit compare gives the 32-bit answer.
Value Norm(Value v)
{
    if (!Wide())
        v.v = v.uns ? (v.v & 0xFFFFFFFFu)
                    : static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v.v)));
    return v;
}

// A recursive-descent evaluator over the expanded line: Conditional calls Binary, Binary calls
// Unary, Unary calls Primary, and a parenthesis in Primary starts again at Conditional. The eval
// argument is false for operands whose value does not count; they are still parsed, so syntax
// errors show, but a zero divisor or an undefined name there stays silent.
struct Parser {
    std::vector<MacroToken> &t;
    std::size_t i = 0;
    bool failed = false;
    const MacroToken *last = nullptr;

    explicit Parser(std::vector<MacroToken> &tokens) : t(tokens) {}

    const MacroToken *Peek() { return i < t.size() ? &t[i] : nullptr; }
    bool At(int code) { return i < t.size() && t[i].code == code; }
    bool AtText(const char *s) { return i < t.size() && t[i].text == s && t[i].code > -3; }

    // The first error silences the later ones, which are often its consequences. With a null token
    // the error goes to the last token of the line, or to the scanner's position when the line has
    // no tokens.
    void Error(int number, const MacroToken *at)
    {
        if (failed)
            return;
        failed = true;
        LexToken lex{};
        const MacroToken *where = at ? at : (t.empty() ? nullptr : &t.back());
        if (where) {
            lex.code = where->code;
            lex.pos = where->pos;
            lex.sourceLength = where->sourceLength;
            lexer_error(&lex, number);
        } else {
            SourceRef ref{};
            lexer_get_current_sourceref(&ref);
            lexer_error_at(&ref, number);
        }
    }

    // Two-character operators come as one token whose text says which.
    bool Op(const char *s)
    {
        // Codes of -9 and below are literals, whose text is held without quotes, so the character
        // constant '-' would otherwise pass for a minus sign.
        if (i < t.size() && t[i].code != kLexIdentifier && t[i].code != kLexNumber && t[i].code > -9 &&
            t[i].text == s) {
            ++i;
            return true;
        }
        return false;
    }

    // Reads prefix, digits and suffix by hand: 0x1F gives base 16 and 1 * 16 + 15 = 31, while 017
    // gives base 8 and 15.
    Value Number(const MacroToken &tok, bool eval)
    {
        Value r;
        const std::string s = tok.text.str();
        std::size_t n = 0;
        int base = 10;
        std::uint64_t v = 0;
        bool overflow = false;
        std::size_t p = 0;
        if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            base = 16;
            p = 2;
        } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
            base = 2;
            p = 2;
        } else if (s[0] == '0') {
            base = 8;
        }
        for (; p < s.size(); ++p, ++n) {
            char c = s[p];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            // A digit too large for the base ends the number, and the suffix loop then rejects it:
            // in 09 the 9 is no suffix letter, so error 341 follows.
            if (d >= base)
                break;
            // The test comes before the multiplication, which would wrap. With v =
            // 1844674407370955161 in base 10 a digit 5 still fits in 64 bits, while a digit 6
            // lowers the limit to 1844674407370955160 and sets overflow.
            if (v > (~std::uint64_t(0) - static_cast<unsigned>(d)) / static_cast<unsigned>(base))
                overflow = true;
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
        bool uns = false;
        for (; p < s.size(); ++p) {
            char c = s[p];
            if (c == 'u' || c == 'U')
                uns = true;
            else if (c == 'l' || c == 'L' || c == 'i' || c == '6' || c == '4')
                continue;
            else {
                if (eval)
                    Error(341, &tok);
                return r;
            }
        }
        if (overflow)
            Error(55, &tok);
        // Between 0x80000000 and 0xFFFFFFFF the base matters: 0xFFFFFFFF is unsigned, while
        // 4294967295 is signed when both c9x and longlong are on. Outside wide mode Norm then
        // keeps 32 bits, so 0x100000001 becomes 1.
        bool based = base != 10;
        r.v = v;
        // The type of the constant: unsigned when its suffix says so or when
        // only an unsigned type of the target holds it.
        if (uns || v > 0x7FFFFFFFFFFFFFFFull)
            r.uns = true;
        else if (v > 0x7FFFFFFFu && v <= 0xFFFFFFFFu)
            r.uns = based || !(copts.c9x && copts.longlong);
        return Norm(r);
    }

    // A character constant has the value and type of its conversion; it is
    // unsigned when its type is, or when it is a plain char that is.
    Value CharValue(const MacroToken &tok)
    {
        LexToken lex = lexer_lex_token(tok);
        Token out{};
        parselit(&lex, &out);
        Value r;
        r.v = CInt64_GetULongLong(out.integer);
        switch (out.subCode) {
        case 3:
        case 6:
        case 8:
        case 10:
        case 12: r.uns = true; break;
        case 2: r.uns = copts.unsigned_char; break;
        default: break;
        }
        return Norm(r);
    }

    // Parentheses and unary operators nest on the machine stack.
    int nesting = 0;
    // Counts recursion for as long as the caller's frame lives. Conditional, Unary and Primary
    // each hold one, so a parenthesis costs three levels and the 341st nested one passes 1024.
    // Binary holds none: its calls to itself raise minPrec and so stay shallow.
    struct Nest {
        Parser &p;
        explicit Nest(Parser &parser) : p(parser)
        {
            if (++p.nesting > 1024 && !p.failed) {
                p.Error(12, p.Peek());
                Msg_FatalExit(CPreprocessor_MessageContext());
            }
        }
        ~Nest() { --p.nesting; }
    };

    Value Primary(bool eval)
    {
        Nest nest(*this);
        const MacroToken *tok = Peek();
        if (!tok) {
            Error(13, nullptr);
            return {};
        }
        last = tok;
        if (tok->code == '(') {
            ++i;
            Value v = Conditional(eval);
            if (!At(')'))
                Error(Peek() ? 16 : 13, Peek());
            else
                ++i;
            return v;
        }
        if (tok->code == kLexNumber) {
            ++i;
            return Number(*tok, eval);
        }
        if (tok->code == kLexCharLiteral || tok->code == -10 || tok->code == -11) {
            ++i;
            return CharValue(*tok);
        }
        if (tok->code == kLexIdentifier) {
            ++i;
            if (tok->text == "defined") {
                bool paren = At('(');
                if (paren)
                    ++i;
                const MacroToken *n = Peek();
                // The operand must still be an identifier here, so expansion has to leave it
                // alone: were X replaced by 1, defined X would end in error 8.
                if (!n || n->code != kLexIdentifier) {
                    Error(n ? 8 : 13, n);
                    return {};
                }
                ++i;
                if (paren) {
                    if (!At(')'))
                        Error(Peek() ? 16 : 13, Peek());
                    else
                        ++i;
                }
                Value v;
                v.v = lexer_macro_lookup(n->name) ? 1 : 0;
                return v;
            }
            Value v;
            if (tok->text == "true" || tok->text == "false") {
                v.v = tok->text == "true";
                v.uns = true;
                return v;
            }
            // A name left after expansion is worth 0. The warning respects eval, so defined(X) &&
            // X > 2 stays quiet when X is undefined.
            if (eval && copts.warn_undefmacro) {
                LexToken lex{};
                lex.pos = tok->pos;
                lex.sourceLength = tok->sourceLength;
                lexer_warning(&lex, 363, tok->text.c_str());
            }
            return v;
        }
        Error(341, tok);
        ++i;
        return {};
    }

    Value Unary(bool eval)
    {
        Nest nest(*this);
        if (Op("-")) {
            Value v = Unary(eval);
            // Negating through the unsigned complement avoids signed overflow at the smallest
            // value; 5 becomes 0xFFFFFFFFFFFFFFFB, which reads as -5.
            v.v = ~v.v + 1;
            return Norm(v);
        }
        if (Op("+"))
            return Unary(eval);
        if (Op("~")) {
            Value v = Unary(eval);
            v.v = ~v.v;
            return Norm(v);
        }
        if (Op("!")) {
            Value v = Unary(eval);
            Value r;
            r.v = v.v == 0;
            return r;
        }
        return Primary(eval);
    }

    // Zero means that the token is no binary operator, which ends the loop in Binary; ')', '?' and
    // ':' end it this way. The lowest level given to an operator is 2, so a minimum of 1 admits
    // them all.
    static int Precedence(const MacroToken *tok)
    {
        if (!tok || tok->code == kLexIdentifier || tok->code == kLexNumber || tok->code <= -9)
            return 0;
        std::string_view s = tok->text;
        if (s == "*" || s == "/" || s == "%")
            return 11;
        if (s == "+" || s == "-")
            return 10;
        if (s == "<<" || s == ">>")
            return 9;
        if (s == "<" || s == ">" || s == "<=" || s == ">=")
            return 8;
        if (s == "==" || s == "!=")
            return 7;
        if (s == "&")
            return 6;
        if (s == "^")
            return 5;
        if (s == "|")
            return 4;
        if (s == "&&")
            return 3;
        if (s == "||")
            return 2;
        return 0;
    }

    // Climbs by precedence. The right operand is read with prec + 1, so equal operators group from
    // the left: 1 - 2 - 3 takes 2 alone, makes -1, then loops to -4. In 1 + 2 * 3 the right side
    // takes 2 * 3 first and the sum is 7.
    Value Binary(int minPrec, bool eval)
    {
        Value l = Unary(eval);
        for (;;) {
            const MacroToken *op = Peek();
            int prec = Precedence(op);
            if (!prec || prec < minPrec || failed)
                return l;
            std::string s = op->text.str();
            ++i;
            if (!Peek()) {
                Error(13, nullptr);
                return l;
            }
            // The right side of a settled && or || is parsed but not evaluated, so 0 && 1 / 0 is 0
            // without error 40.
            bool evalRight = eval;
            if (s == "&&" && !l.v)
                evalRight = false;
            if (s == "||" && l.v)
                evalRight = false;
            Value r = Binary(prec + 1, evalRight);
            // Needed although results are normalized as they are made, because Conditional may set
            // uns on a signed value without trimming it.
            if (!Wide()) {
                // Signed 32-bit operands are held sign-extended, unsigned ones zero-extended.
                l = Norm(l);
                r = Norm(r);
                if (l.uns || r.uns) {
                    l.v &= 0xFFFFFFFFu;
                    r.v &= 0xFFFFFFFFu;
                }
            }
            Value out;
            bool uns = l.uns || r.uns;
            std::int64_t sl = static_cast<std::int64_t>(l.v), sr = static_cast<std::int64_t>(r.v);
            out.uns = uns;
            if (s == "*")
                out.v = l.v * r.v;
            else if (s == "/" || s == "%") {
                // Zero and -1 as divisors are taken out before the C++ division, where a division
                // by zero and the smallest value divided by -1 are both undefined.
                if (r.v == 0) {
                    if (evalRight && eval)
                        Error(40, op);
                    out.v = 0;
                } else if (uns)
                    out.v = s == "/" ? l.v / r.v : l.v % r.v;
                else if (sr == -1)
                    out.v = s == "/" ? ~l.v + 1 : 0;
                else
                    out.v = static_cast<std::uint64_t>(s == "/" ? sl / sr : sl % sr);
            } else if (s == "+")
                out.v = l.v + r.v;
            else if (s == "-")
                out.v = l.v - r.v;
            else if (s == "<<") {
                // A shift has the type of its left operand alone. Counts of 64 or more, which a
                // negative count becomes when read as unsigned, are answered here because C++
                // leaves them undefined.
                out.uns = l.uns;
                out.v = r.v >= 64 ? 0 : l.v << r.v;
            } else if (s == ">>") {
                out.uns = l.uns;
                if (l.uns)
                    out.v = r.v >= 64 ? 0 : l.v >> r.v;
                else
                    out.v = static_cast<std::uint64_t>(r.v >= 64 ? (sl < 0 ? -1 : 0) : sl >> r.v);
            } else {
                // Comparisons and logical operators give a signed 0 or 1, yet the order is judged
                // as unsigned when either side is: -1 > 0u is true.
                out.uns = false;
                bool b;
                if (s == "<")
                    b = uns ? l.v < r.v : sl < sr;
                else if (s == ">")
                    b = uns ? l.v > r.v : sl > sr;
                else if (s == "<=")
                    b = uns ? l.v <= r.v : sl <= sr;
                else if (s == ">=")
                    b = uns ? l.v >= r.v : sl >= sr;
                else if (s == "==")
                    b = l.v == r.v;
                else if (s == "!=")
                    b = l.v != r.v;
                else if (s == "&&")
                    b = l.v && r.v;
                else if (s == "||")
                    b = l.v || r.v;
                else {
                    out.uns = uns;
                    out.v = s == "&" ? l.v & r.v : s == "^" ? l.v ^ r.v : l.v | r.v;
                    l = Norm(out);
                    continue;
                }
                out.v = b;
            }
            l = Norm(out);
        }
    }

    Value Conditional(bool eval)
    {
        Nest nest(*this);
        Value c = Binary(1, eval);
        if (!Op("?"))
            return c;
        Value a = Conditional(eval && c.v);
        if (!Op(":")) {
            Error(Peek() ? 71 : 13, Peek());
            return {};
        }
        Value b = Conditional(eval && !c.v);
        Value r = c.v ? a : b;
        // The result is unsigned if either branch is, even the one not chosen, so (1 ? -1 : 0u) >
        // 0 is true.
        r.uns = a.uns || b.uns;
        return r;
    }
};

// Reads the rest of the directive line, leaving its end unread.
void ReadLine(std::vector<MacroToken> &tokens)
{
    LexToken lex{};
    for (;;) {
        std::int16_t code = lexer_read_raw(&lex);
        if (code == kLexEndOfLine || code == kLexEndOfInput) {
            // After Evaluate, lexer_expect_end_of_line must still meet this line end, since it
            // counts the line there.
            scanner_unread_token();
            return;
        }
        tokens.push_back(lexer_macro_token(lex));
    }
}

// The alternative spellings of operators (C++ keywords) become the
// operators they spell.
void SpellOperators(std::vector<MacroToken> &tokens)
{
    static const struct {
        std::int16_t code;
        const char *text;
    } kOperators[] = {{361, "&&"}, {360, "||"}, {363, "!="}, {'|', "|"},
                      {'^', "^"},  {'~', "~"},  {'&', "&"},  {'!', "!"}};
    for (MacroToken &t : tokens) {
        if (t.code != kLexIdentifier || !t.name)
            continue;
        std::int16_t code = lexer_keyword_code(t.name);
        for (const auto &op : kOperators)
            if (code == op.code) {
                t.code = op.code;
                t.text.share(op.text, std::strlen(op.text));
                t.name = nullptr;
            }
    }
}

bool Evaluate()
{
    std::vector<MacroToken> tokens;
    ReadLine(tokens);
    lexer_expand_line(tokens, true);
    SpellOperators(tokens);
    Parser p(tokens);
    if (tokens.empty()) {
        p.Error(13, nullptr);
        return false;
    }
    Value v = p.Conditional(true);
    if (!p.failed && p.i < tokens.size())
        p.Error(341, &tokens[p.i]);
    // After an error the value reached so far still decides: 1 2 reports the stray 2 and the group
    // is taken.
    return v.v != 0;
}

// The name operand of #ifdef / #ifndef; false when there is none.
bool DefinedOperand(bool *defined)
{
    LexToken lex{};
    std::int16_t code = lexer_read_raw(&lex);
    if (code != kLexIdentifier) {
        if (code == kLexEndOfLine || code == kLexEndOfInput) {
            lexer_error(&lex, 13);
            // On failure the line end is left to be read; the caller treats the group as not
            // taken, and SkipGroups counts the line.
            scanner_unread_token();
        } else {
            lexer_error(&lex, 8);
            lexer_skip_rest_of_line();
        }
        return false;
    }
    gLastOperand = NameTable_GetName(std::string(lex.text, lex.length).c_str());
    *defined = lexer_macro_lookup(gLastOperand) != nullptr;
    // Text after the name is passed over without a word.
    lexer_skip_rest_of_line();
    lexer_expect_end_of_line();
    return true;
}

void Push(State s, const LexToken &at)
{
    if (static_cast<int>(gStack.size()) >= kMaxNesting) {
        lexer_error(&at, 116);
        Msg_FatalExit(CPreprocessor_MessageContext());
        return;
    }
    gStack.push_back({s, false, false});
}

// Compares lengths first, so no terminator is needed and ifdef does not match if; a token without
// text matches nothing.
bool Named(const LexToken &t, const char *s)
{
    return t.text && t.length == std::strlen(s) && !std::memcmp(t.text, s, t.length);
}

void SkipGroups();

// #elif, #else, #endif of the innermost entry; true when it was handled.
void Elif(const LexToken &at)
{
    if (gStack.empty() || gStack.back().sawElse) {
        lexer_error(&at, 19);
        lexer_skip_rest_of_line();
        return;
    }
    Entry &e = gStack.back();
    e.sawAlternative = true;
    if (e.state == kSearching) {
        bool taken = Evaluate();
        lexer_expect_end_of_line();
        if (taken)
            e.state = kTaking;
        else
            SkipGroups();
        return;
    }
    lexer_skip_rest_of_line();
    // An earlier group was taken, so the condition was dropped unevaluated. SkipGroups may pop the
    // entry that e refers to, so e must not be used after that call.
    e.state = kDone;
    SkipGroups();
}

void Else(const LexToken &at)
{
    if (gStack.empty() || gStack.back().sawElse) {
        lexer_error(&at, 19);
        lexer_skip_rest_of_line();
        return;
    }
    Entry &e = gStack.back();
    e.sawElse = true;
    e.sawAlternative = true;
    if (copts.ANSI_strict)
        lexer_expect_end_of_line();
    else
        lexer_skip_rest_of_line();
    if (e.state == kSearching) {
        e.state = kElseTaking;
        return;
    }
    e.state = kDone;
    SkipGroups();
}

void Endif(const LexToken &at)
{
    if (gStack.empty()) {
        lexer_error(&at, 19);
        lexer_skip_rest_of_line();
        return;
    }
    // Popping also stops SkipGroups when it is the caller: the entry below was taking when this
    // one was pushed, so the loop condition turns false.
    gStack.pop_back();
    if (copts.ANSI_strict)
        lexer_expect_end_of_line();
    else
        lexer_skip_rest_of_line();
}

// Skips lines while the innermost entry skips; only the conditional
// directives are looked at.
void SkipGroups()
{
    // Text in a skipped group need not be made of valid tokens, so the scanner's complaints are
    // held back; the old setting returns around directives that count.
    bool quiet = scanner_set_quiet(true);
    // Counts conditionals opened inside the skipped text. In #if 0, #if 1, #else, #endif, #endif
    // it rises to 1, the #else is ignored, it falls to 0, and the last #endif closes the entry.
    int depth = 0;
    bool lineStart = true;
    while (!gStack.empty() && Skipping(gStack.back().state)) {
        if (lineStart && scanner_skip_inert_line()) {
            lexer_count_line();
            continue;
        }
        LexToken t{};
        std::int16_t code = lexer_read_raw(&t);
        if (code == kLexEndOfLine) {
            lexer_count_line();
            lineStart = true;
            continue;
        }
        if (code == kLexEndOfInput) {
            scanner_unread_token();
            break;
        }
        bool first = lineStart || t.lineBreak;
        lineStart = false;
        // A literal that a line end cut short has read that line end too.
        const ScannerPos &at = scanner_State.cur;
        // An apostrophe in skipped prose, as in don't, starts such a literal. Skipping the rest of
        // the line here would swallow the next line, which may be the #endif.
        if (code != '#' && at.pos == at.lineStart && at.line > SourceRef_Line(t.pos)) {
            lexer_count_line();
            lineStart = true;
            continue;
        }
        if (code != '#' || !first) {
            lexer_skip_rest_of_line();
            continue;
        }
        LexToken name{};
        code = lexer_read_raw(&name);
        if (code == kLexEndOfLine) {
            scanner_unread_token();
            continue;
        }
        if (code != kLexIdentifier) {
            lexer_skip_rest_of_line();
            continue;
        }
        bool isElse = Named(name, "else");
        if (Named(name, "if") || Named(name, "ifdef") || Named(name, "ifndef")) {
            ++depth;
            lexer_skip_rest_of_line();
        } else if (Named(name, "endif")) {
            if (depth) {
                --depth;
                lexer_skip_rest_of_line();
            } else {
                scanner_set_quiet(quiet);
                Endif(name);
                quiet = scanner_set_quiet(true);
            }
        } else if ((Named(name, "elif") || Named(name, "else")) && !depth) {
            scanner_set_quiet(quiet);
            Entry &e = gStack.back();
            e.sawAlternative = true;
            if (e.sawElse) {
                lexer_error(&name, 19);
                lexer_skip_rest_of_line();
            } else if (isElse) {
                e.sawElse = true;
                lexer_skip_rest_of_line();
                if (e.state == kSearching)
                    e.state = kElseTaking;
            } else if (e.state == kSearching) {
                if (Evaluate())
                    e.state = kTaking;
                // This reads and counts the line end, so the next token opens a line; the other
                // branches leave the end unread for the loop or for the main reader.
                lexer_expect_end_of_line();
                lineStart = true;
                quiet = scanner_set_quiet(true);
                continue;
            } else {
                lexer_skip_rest_of_line();
            }
            quiet = scanner_set_quiet(true);
        } else {
            lexer_skip_rest_of_line();
        }
    }
    scanner_set_quiet(quiet);
}

}  // namespace

// When the group is not taken, the call returns after SkipGroups has moved past the skipped lines,
// perhaps beyond the #endif. The depth may then be unchanged although an #if was read.
bool lexer_conditional_directive(const LexToken &name)
{
    // The directive token's text is the scanner's and changes with the next read.
    bool isIf = Named(name, "if"), isIfdef = Named(name, "ifdef"), isIfndef = Named(name, "ifndef");
    bool isElif = Named(name, "elif"), isElse = Named(name, "else"), isEndif = Named(name, "endif");
    // The copy keeps the position for messages but drops the text pointer, which the next read
    // invalidates.
    LexToken at = name;
    at.text = nullptr;
    at.length = 0;
    // Cleared for every directive, so a name found later belongs to the #ifndef just carried out.
    gGuardName = nullptr;
    if (isIf) {
        bool taken = Evaluate();
        lexer_expect_end_of_line();
        Push(taken ? kTaking : kSearching, at);
        if (!taken)
            SkipGroups();
        return true;
    }
    if (isIfdef || isIfndef) {
        bool defined = false;
        bool ok = DefinedOperand(&defined);
        gGuardName = ok && isIfndef ? gLastOperand : nullptr;
        // A missing operand leaves ok false, and then neither #ifdef nor #ifndef takes its group.
        bool taken = ok && (isIfdef ? defined : !defined);
        Push(taken ? kTaking : kSearching, at);
        if (!taken)
            SkipGroups();
        return true;
    }
    if (isElif)
        Elif(at);
    else if (isElse)
        Else(at);
    else if (isEndif)
        Endif(at);
    else
        return false;
    return true;
}

std::int32_t lexer_conditional_depth() { return static_cast<std::int32_t>(gStack.size()); }

void lexer_conditional_unwind(std::int32_t depth)
{
    if (depth < 0)
        depth = 0;
    if (static_cast<std::size_t>(depth) < gStack.size())
        gStack.resize(static_cast<std::size_t>(depth));
}

void lexer_conditional_reset()
{
    gStack.clear();
    gGuardName = nullptr;
}

NameNode *lexer_conditional_guard_name() { return gGuardName; }

bool lexer_conditional_has_alternative() { return !gStack.empty() && gStack.back().sawAlternative; }
