/*
 * Defines, removes, prints and expands macros, standing between the token source in CPrepLexer and
 * whoever asks for the next token. A definition is packed into a byte body in the global pool, and
 * on use it is decoded, given its arguments, pasted and pushed as a frame on a stack of
 * expansions. Reading takes the innermost frame first, then the tokens read ahead, then the
 * source, so each result is rescanned for further macros. The macro table and the map of first
 * records describe the same chains and must change together. lexer_macro_init has to run before a
 * compile and lexer_macro_term after it, as both drop all of this shared state.
 */
#include "FrontEnd/Common/CPrepMacro.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::uint32_t kBuckets = 8192;
// Upper limit in bytes of an encoded body, the two zero bytes that end it included. The #define
// directive checks it.
constexpr std::uint32_t kMaxBody = 1048576;

// Flags of an encoded body token's flag byte (and of a decoded token).
enum : std::uint8_t {
    // The token's code is then not a token code but the number of a parameter, counted from 1.
    kBodyParam = 4,
    kBodyStringize = 8,
    // The parameter stands next to ##, so Expand puts in the argument as written instead of its
    // expanded form.
    kBodyPasteOperand = 0x10,
    // A terminated spelling follows the flag byte. It describes the encoding only, and DecodeBody
    // drops it from the decoded token.
    kBodyText = 0x20,
    // Expand turns this into kTokNoExpand once the result is complete, so the name is passed over
    // when the result is rescanned.
    kBodyNoExpand = 0x40,
    // Set by Expand on a ## in the result list, not by the #define directive. It tells Paste that
    // the right operand came from a named variadic parameter, for which a failed paste is not
    // reported.
    kPasteNamedVariadic = 0x80,
};

// Stands in an argument list for an argument with no tokens, so that ## still finds an operand
// there. Paste removes it, and Stringize and the builtin path skip it.
constexpr std::int16_t kMarkEmpty = -19;
// The same for an empty or left out variadic argument. It is kept apart because after ", ##" it
// also takes the comma away.
constexpr std::int16_t kMarkEmptyVariadic = -20;

// Heads of the chains, newest record first. A later definition of a name therefore hides an
// earlier one without removing it.
MacroRecord *gTable[kBuckets];
// The chains are the table's form, but a command line can define hundreds of
// thousands of macros and every identifier read is looked up: beside the
// chains each name maps to the first record of that name in its chain.
// Every identifier read is looked up here, so the map is one open-addressed
// array (linear probing, at most half full) rather than a node per name.
class FirstOfNameMap {
public:
    // A probe ends at the name or at the first free slot. It cannot run forever, because Put keeps
    // at least half the slots free.
    MacroRecord *Find(NameNode *name) const
    {
        // Needed before Home: with no slots Mask() would wrap around to the largest value and the
        // index would lie outside the array.
        if (slots_.empty())
            return nullptr;
        for (std::size_t i = Home(name);; i = (i + 1) & Mask()) {
            const Slot &slot = slots_[i];
            if (slot.name == name)
                return slot.record;
            if (!slot.name)
                return nullptr;
        }
    }

    // Sets the record of `name`; with `replace` false a record already there stays.
    void Put(NameNode *name, MacroRecord *record, bool replace = true)
    {
        // Tested before the probe, so a free slot exists. With 1024 slots the 512th name still
        // fits (1024 > 1024 fails) and a call with 512 names present doubles the array. The empty
        // array also grows here.
        if ((used_ + 1) * 2 > slots_.size())
            Grow();
        std::size_t i = Home(name);
        while (slots_[i].name && slots_[i].name != name)
            i = (i + 1) & Mask();
        if (!slots_[i].name) {
            slots_[i] = Slot{name, record};
            ++used_;
        } else if (replace) {
            slots_[i].record = record;
        }
    }

    // Leaves no "deleted" marks: the run of entries behind the hole is closed up instead. A name
    // that is not in the map changes nothing.
    void Erase(NameNode *name)
    {
        if (slots_.empty())
            return;
        std::size_t i = Home(name);
        while (slots_[i].name != name) {
            if (!slots_[i].name)
                return;
            i = (i + 1) & Mask();
        }
        // Moves back each later entry of the run that may sit in the hole, so
        // no probe meets an empty slot before its key.
        for (std::size_t j = (i + 1) & Mask(); slots_[j].name; j = (j + 1) & Mask()) {
            std::size_t home = Home(slots_[j].name);
            // True when the entry's home lies after the hole and up to its present slot, going
            // round the end of the array. With the hole at 5, an entry at 7 whose home is 6 stays,
            // while one whose home is 4 is moved into the hole.
            bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!between) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        // By now i is the last slot vacated, not necessarily the one the name stood in.
        slots_[i] = Slot{};
        --used_;
    }

    void Clear()
    {
        slots_.clear();
        slots_.shrink_to_fit();
        used_ = 0;
    }

private:
    // A null name marks a free slot, so a null name can never be a key.
    struct Slot {
        NameNode *name = nullptr;
        MacroRecord *record = nullptr;
    };

    // Works as a mask only because the number of slots is a power of two, which Grow sees to.
    std::size_t Mask() const { return slots_.size() - 1; }
    std::size_t Home(NameNode *name) const
    {
        // Pointers to aligned nodes share their low bits, so the address is multiplied and higher
        // bits of the product are used. Otherwise names would crowd into few slots.
        auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & Mask();
    }

    void Grow()
    {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        // Put counts the entries again as it moves them. It does not call Grow from inside this
        // loop, since the new array is at most a quarter full.
        used_ = 0;
        for (const Slot &slot : old)
            if (slot.name)
                Put(slot.name, slot.record);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};
FirstOfNameMap gFirstOfName;
// Finds the function behind a builtin's record. Entries leave it only in lexer_clear_macro_table,
// not when a record is unlinked or purged.
std::unordered_map<MacroRecord *, BuiltinExpander> gBuiltins;

// One expansion (or one argument being pre-expanded: no macro) being read.
struct Frame {
    std::vector<MacroToken> tokens;
    // Tokens before it have been moved out. Their slots are free for PushBack to fill again.
    std::size_t cursor = 0;
    // While the frame is open this macro carries kMacroExpanding, and PopFrame clears it. Null for
    // an argument frame, which blocks no macro.
    MacroRecord *macro = nullptr;
};
// The innermost expansion is last. A push may move the frames in memory, so callers remember a
// frame by its index (`base`) and not by reference.
std::vector<Frame> gFrames;
// Token lists of finished expansions, kept for the next ones: an expansion
// takes its lists from here instead of from the heap.
std::vector<std::vector<MacroToken>> gSpareLists;
// These two limits bound the memory held in reserve: at most 32 lists, none with room for more
// than 256 tokens.
constexpr std::size_t kMaxSpareLists = 32;
constexpr std::size_t kMaxSpareCapacity = 256;

std::vector<MacroToken> TakeList()
{
    if (gSpareLists.empty())
        return {};
    std::vector<MacroToken> list = std::move(gSpareLists.back());
    gSpareLists.pop_back();
    return list;
}

void GiveList(std::vector<MacroToken> &list)
{
    // A list that is refused stays with its owner, who destroys it as usual. One that is accepted
    // is moved from, so the caller must not count on its contents afterwards.
    if (list.capacity() == 0 || list.capacity() > kMaxSpareCapacity || gSpareLists.size() >= kMaxSpareLists)
        return;
    list.clear();
    gSpareLists.push_back(std::move(list));
}
// Source tokens read ahead (looking for a '(') and handed back.
std::deque<MacroToken> gAhead;
// Text kept for the tokens of the file being read, in blocks that stay put
// until the file ends.
struct KeptText {
    std::vector<std::unique_ptr<char[]>> blocks;
    // The first free byte of the newest block, with `left` bytes available from there. Older
    // blocks are not filled further.
    char *next = nullptr;
    std::size_t left = 0;
    std::size_t total = 0;  // bytes handed out, terminators included
};
KeptText gKept;
constexpr std::size_t kKeptBlockSize = 16 * 1024;

// Frees every block, so no pointer given out by lexer_macro_keep_text may be used after this.
void ForgetKeptText() { gKept = KeptText{}; }
std::string gNameText;  // a source identifier being looked up; kept, so no allocation per token

std::uint32_t Bucket(NameNode *name) { return name->hash % kBuckets; }

// The raw record, without regard to hidden or builtin macros. lexer_macro_lookup applies those
// rules.
MacroRecord *FirstRecord(NameNode *name) { return gFirstOfName.Find(name); }

// The first record of `name` in its chain from `m` on, or null.
MacroRecord *NextOfName(MacroRecord *m, NameNode *name)
{
    while (m && m->name != name)
        m = m->next;
    return m;
}

const char *FixedSpelling(std::int16_t code);

// Makes the expander's token from a scanner token. The name is looked up if the scanner left it
// out. The text is shared with the name or the fixed spelling when the bytes agree, and is kept
// separately only when they differ.
MacroToken FromLex(const LexToken &t)
{
    MacroToken m;
    m.code = t.code;
    m.flags = t.whiteBefore ? kTokWhite : 0;
    m.lineBreak = t.lineBreak;
    if (t.code == kLexIdentifier && t.text) {
        // A name's spelling is the name's own text: nothing to keep.
        m.name = t.name ? t.name : NameTable_GetName(std::string(t.text, t.length).c_str());
        if (m.name && std::strlen(m.name->text) == t.length && !std::memcmp(m.name->text, t.text, t.length))
            m.text.share(m.name->text, t.length);
        else
            m.text.assign(t.text, t.length);
    } else if (t.text) {
        // So is an operator's, mostly; numbers and literals are kept.
        const char *fixed = FixedSpelling(t.code);
        if (std::strlen(fixed) == t.length && !std::memcmp(fixed, t.text, t.length))
            m.text.share(fixed, t.length);
        else
            m.text.assign(t.text, t.length);
    } else if (t.code == kLexIdentifier) {
        m.name = t.name ? t.name : NameTable_GetName("");
    }
    m.pos = t.pos;
    m.sourceLength = t.sourceLength;
    return m;
}

// The reverse of FromLex. The text is passed on as a pointer from the token's own text, with no
// copy made here.
LexToken ToLex(const MacroToken &m)
{
    LexToken t{};
    t.code = m.code;
    t.whiteBefore = m.flags & kTokWhite;
    t.lineBreak = m.lineBreak;
    t.name = m.name;
    t.pos = m.pos;
    t.text = m.text.c_str();
    t.length = static_cast<std::uint32_t>(m.text.size());
    t.sourceLength = m.sourceLength;
    return t;
}

void ErrorAt(const MacroToken &at, int number, ...)
{
    LexToken t = ToLex(at);
    va_list args;
    va_start(args, number);
    lexer_report_v(MSG_ERROR, &t, number, &args);
    va_end(args);
}

// Tells whether the code alone gives back the spelling, in which case the body stores no text. '+'
// spelled "+" qualifies. Another spelling of the same code does not, and neither does any code
// outside the two ranges tested, so those keep their text.
bool FixedText(std::int16_t code, const std::string &text)
{
    if (code >= 0 && code < 256)
        return text.size() == 1 && static_cast<unsigned char>(text[0]) == code;
    if (code < 0 && code > -20) {
        const char *fixed = scanner_token_fixed_text(code);
        return fixed && *fixed && text == fixed;
    }
    return false;
}

// Low byte first, the order in which DecodeBody puts the two together.
void Put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// One body token: header, flag byte, text.
void EncodeToken(std::vector<std::uint8_t> &out, std::int16_t code, bool white, std::uint8_t flags,
                 const std::string *text)
{
    if (text)
        flags |= kBodyText;
    // The code is cut to 14 bits, which leaves the top two for white space and "flag byte
    // follows". A '+' after a space is 0x2B | 0x4000, stored as 2B 40. The first parameter without
    // space is 0x8001 plus flag byte 04, stored as 01 80 04.
    std::uint16_t header = static_cast<std::uint16_t>(code) & 0x3FFF;
    if (white)
        header |= 0x4000;
    if (flags)
        header |= 0x8000;
    Put16(out, header);
    if (flags)
        out.push_back(flags);
    // DecodeBody measures the text by its terminator, so no length is stored.
    if (text) {
        out.insert(out.end(), text->begin(), text->end());
        out.push_back(0);
    }
}

// A body token as decoded: its text points into the body, at a parameter's
// name or at a fixed spelling, so that a decoded body costs little room.
struct BodyToken {
    const char *text;
    std::uint32_t length;
    // The token code, or the parameter number when kBodyParam is set.
    std::int16_t code;
    std::uint8_t flags;
    // Filled in for identifiers that are not parameters, else null. Expand and NextExpanded find
    // macros by it.
    NameNode *name;
};

// The spelling of a token that carries no text of its own, in storage that
// lives as long as the program.
const char *FixedSpelling(std::int16_t code)
{
    // Spellings of the one-character codes, written on first use. The second byte of each entry
    // stays zero and ends the string, so code 0 gives a text of length 0.
    static char kOneChar[256][2];
    if (code >= 0 && code < 256) {
        kOneChar[code][0] = static_cast<char>(code);
        return kOneChar[code];
    }
    const char *fixed = scanner_token_fixed_text(code);
    return fixed ? fixed : "";
}

// Reads back what EncodeToken wrote and appends the tokens to `out`, which is not cleared here.
void DecodeBody(const MacroRecord *m, std::vector<BodyToken> &out)
{
    const std::uint8_t *p = m->body;
    // An empty replacement list has no body at all.
    if (!p)
        return;
    // bodyLength does not count the two zero bytes at the end. A zero header met earlier also
    // stops the loop.
    const std::uint8_t *end = p + m->bodyLength;
    while (p + 2 <= end) {
        std::uint16_t header = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        p += 2;
        if (!header)
            break;
        BodyToken t{"", 0, 0, 0, nullptr};
        std::int16_t code = static_cast<std::int16_t>(header & 0x3FFF);
        // Restores the sign lost in the 14 bits. Code -12 was stored as 0x3FF4, which is 16372,
        // and taking away 0x4000 gives -12 again.
        if (code & 0x2000)
            code = static_cast<std::int16_t>(code - 0x4000);
        t.code = code;
        t.flags = (header & 0x4000) ? kTokWhite : 0;
        if (header & 0x8000)
            t.flags |= *p++;
        if (t.flags & kBodyText) {
            t.text = reinterpret_cast<const char *>(p);
            t.length = static_cast<std::uint32_t>(std::strlen(t.text));
            p += t.length + 1;
        } else if (t.flags & kBodyParam) {
            // The count is one more than the number of parameters, so valid numbers run from 1 to
            // count - 1. Any other keeps the empty text.
            if (code >= 1 && code < m->count)
                t.text = m->parameters[code - 1]->text;
            t.length = static_cast<std::uint32_t>(std::strlen(t.text));
        } else {
            t.text = FixedSpelling(code);
            t.length = static_cast<std::uint32_t>(std::strlen(t.text));
        }
        t.flags &= static_cast<std::uint8_t>(~kBodyText);
        if (t.code == kLexIdentifier && !(t.flags & kBodyParam))
            t.name = NameTable_GetName(t.text);
        out.push_back(t);
    }
}

// Appends fresh tokens that point at the same text. Expand alters the tokens it works on, so it
// must have its own and leave the cached body as it was.
void AppendBody(const std::vector<BodyToken> &body, std::vector<MacroToken> &out)
{
    out.reserve(out.size() + body.size());
    for (const BodyToken &b : body) {
        MacroToken &t = out.emplace_back();
        t.code = b.code;
        t.flags = b.flags;
        // Body text lies in the global pool (or a fixed spelling) for the file.
        t.text.share(b.text, b.length);
        t.name = b.name;
    }
}

void Decode(const MacroRecord *m, std::vector<MacroToken> &out)
{
    std::vector<BodyToken> body;
    DecodeBody(m, body);
    AppendBody(body, out);
}

// Each body decoded once per file: a macro expanded again takes its tokens
// from here instead of decoding its bytes and looking its names up anew. An
// entry holds the body it was made from, so a record whose body changed (a
// precompiled image read over it) is decoded again.
struct DecodedBody {
    const std::uint8_t *body = nullptr;
    std::uint32_t bodyLength = 0;
    NameNode **parameters = nullptr;
    std::vector<BodyToken> tokens;
};
std::unordered_map<const MacroRecord *, DecodedBody> gDecodedBodies;

// Body, length and parameter list are compared by address and size, not by content. The reference
// stays good while other macros are added, as an unordered_map does not move its elements, but
// ends when the cache is cleared.
const std::vector<BodyToken> &DecodedTokens(const MacroRecord *m)
{
    auto [it, fresh] = gDecodedBodies.try_emplace(m);
    DecodedBody &d = it->second;
    if (fresh || d.body != m->body || d.bodyLength != m->bodyLength || d.parameters != m->parameters) {
        d.body = m->body;
        d.bodyLength = m->bodyLength;
        d.parameters = m->parameters;
        d.tokens.clear();
        DecodeBody(m, d.tokens);
    }
    return d.tokens;
}

const PrepCallbacks &Hooks() { return *CPreprocessor_Callbacks(); }

bool IsAltOperator(const char *s)
{
    static const char *const kNames[] = {"and",    "and_eq", "bitand", "bitor", "compl", "not",
                                         "not_eq", "or",     "or_eq",  "xor",   "xor_eq"};
    for (const char *n : kNames)
        if (!std::strcmp(n, s))
            return true;
    return false;
}

// --- Reading tokens through the expansions -----------------------------------

void PopFrame()
{
    Frame &f = gFrames.back();
    // From here on the macro's name can be expanded again. Dropping a frame without this would
    // leave the macro blocked.
    if (f.macro)
        f.macro->flags &= static_cast<std::uint16_t>(~kMacroExpanding);
    GiveList(f.tokens);
    gFrames.pop_back();
}

// The next token of the expansions above frame `base` (-1: down to the
// source); false when frame `base` is exhausted.
bool Pull(MacroToken &t, long base)
{
    for (;;) {
        // A finished frame is popped only when the next token is asked for. A macro therefore
        // remains blocked until its last token has been dealt with and something beyond it is
        // needed.
        if (static_cast<long>(gFrames.size()) - 1 > base) {
            Frame &f = gFrames.back();
            if (f.cursor < f.tokens.size()) {
                t = std::move(f.tokens[f.cursor++]);
                return true;
            }
            PopFrame();
            continue;
        }
        // The base frame itself is left in place when it runs out. Whoever pushed it must pop it.
        if (base >= 0) {
            Frame &f = gFrames[static_cast<std::size_t>(base)];
            if (f.cursor < f.tokens.size()) {
                t = std::move(f.tokens[f.cursor++]);
                return true;
            }
            return false;
        }
        // Tokens handed back come before new ones from the source, or the order of the input would
        // change. With base -1 the function never returns false: the end of the input arrives as a
        // token.
        if (!gAhead.empty()) {
            t = std::move(gAhead.front());
            gAhead.pop_front();
            return true;
        }
        LexToken lex{};
        lexer_read_source_token(&lex);
        t = FromLex(lex);
        return true;
    }
}

// Hands tokens back to where the last one came from.
void PushBack(std::vector<MacroToken> &tokens, long base)
{
    if (tokens.empty())
        return;
    if (static_cast<long>(gFrames.size()) - 1 > base || base >= 0) {
        Frame &f = gFrames.back();
        // The slots before the cursor were read and are free again.
        if (f.cursor >= tokens.size()) {
            f.cursor -= tokens.size();
            std::move(tokens.begin(), tokens.end(), f.tokens.begin() + static_cast<long>(f.cursor));
            return;
        }
        f.tokens.insert(f.tokens.begin() + static_cast<long>(f.cursor), std::make_move_iterator(tokens.begin()),
                        std::make_move_iterator(tokens.end()));
        return;
    }
    // Put in front from last to first, so that the first token ends up at the front.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
        gAhead.push_front(std::move(*it));
}

// Hands one token back, as PushBack does a list.
void PushBackOne(MacroToken &token, long base)
{
    if (static_cast<long>(gFrames.size()) - 1 > base || base >= 0) {
        Frame &f = gFrames.back();
        if (f.cursor > 0)
            f.tokens[--f.cursor] = std::move(token);
        else
            f.tokens.insert(f.tokens.begin(), std::move(token));
        return;
    }
    gAhead.push_front(std::move(token));
}

bool IsEnd(const MacroToken &t) { return t.code == kLexEndOfInput; }

void Expand(MacroRecord *m, const MacroToken &use, long base, bool inIf);

// The pseudo-file that carries a spelled-out expansion back to the scanner
// (below): what it holds is expanded already.
const char kAsmTextName[] = "(asm macro expansion)";

bool IsAsmText(const SourceRef &pos)
{
    // The "no position" marker is not a real address and must be ruled out before `kind` is read.
    // Names are compared by node, which works because the name table gives one node per spelling.
    return pos.source && pos.source != SourceRef_NoPosition() && pos.source->kind == kSourceFileKindText &&
           pos.source->name == NameTable_GetName(kAsmTextName);
}

// The next token with macros expanded; false when frame `base` is exhausted.
bool NextExpanded(MacroToken &t, long base, bool inIf)
{
    for (;;) {
        if (!Pull(t, base))
            return false;
        // A name marked kTokNoExpand stays as it is for good, even after the macro that blocked it
        // has ended.
        if (t.code != kLexIdentifier || (t.flags & kTokNoExpand) || !t.name)
            return true;
        // Passed out as it is, so that PreExpand can copy the operand before it gets expanded.
        if (inIf && !std::strcmp(t.name->text, "defined"))
            return true;
        MacroRecord *m = lexer_macro_lookup(t.name);
        if (!m || IsAsmText(t.pos))
            return true;
        // A macro's name inside its own expansion is marked and not expanded. With "#define f f +
        // 1", f becomes f + 1 and the inner f stops there.
        if (m->flags & kMacroExpanding) {
            t.flags |= kTokNoExpand;
            return true;
        }
        // A function-like macro counts only if '(' follows. The search may leave the expansion the
        // name came from and go on into the enclosing one or the source, past line ends.
        if (m->count) {
            // Reading on may run a directive that expands macros itself, so
            // the list is this call's own; it stays empty (no allocation)
            // unless line ends come between the name and what follows.
            std::vector<MacroToken> skipped;
            MacroToken next;
            bool got;
            for (;;) {
                got = Pull(next, base);
                if (!got || next.code != kLexEndOfLine)
                    break;
                skipped.push_back(std::move(next));
            }
            // The '(' is consumed at this point, as CollectArgs starts behind it. Line ends
            // skipped on the way are dropped.
            if (got && next.code == '(') {
                Expand(m, t, base, inIf);
                continue;
            }
            if (got && skipped.empty()) {
                PushBackOne(next, base);
                return true;
            }
            // No call after all: the line ends and the token behind them go back in the order they
            // were read, and the name goes out as an ordinary identifier.
            if (got)
                skipped.push_back(std::move(next));
            PushBack(skipped, base);
            return true;
        }
        // Nothing is returned yet. The loop reads on, and the next token normally comes from the
        // frame just pushed.
        Expand(m, t, base, inIf);
    }
}

// Reads the operand of `defined` unexpanded, appending it.
void CopyDefinedOperand(std::vector<MacroToken> &out, long base)
{
    MacroToken t;
    if (!Pull(t, base))
        return;
    if (t.code == '(') {
        out.push_back(t);
        if (!Pull(t, base))
            return;
        // Marked so that a later pass over the list does not expand the name being tested.
        t.flags |= kTokNoExpand;
        out.push_back(t);
        // For "defined(X)" this copies the ')' as well. If the token after '(' is no identifier,
        // nothing more is read, so "defined()" takes no token beyond its ')'.
        if (t.code == kLexIdentifier && Pull(t, base))
            out.push_back(t);
        return;
    }
    t.flags |= kTokNoExpand;
    out.push_back(t);
}

// Whether expanding the argument would leave its tokens as they are: no name
// in it is a macro (nor `defined` in a condition).
bool ExpandsToItself(const std::vector<MacroToken> &raw, bool inIf)
{
    for (const MacroToken &t : raw) {
        if (t.code != kLexIdentifier || (t.flags & kTokNoExpand) || !t.name)
            continue;
        if ((inIf && !std::strcmp(t.name->text, "defined")) || lexer_macro_lookup(t.name))
            return false;
    }
    return true;
}

// Expands one argument or line on its own and appends the result without line ends. `raw` is left
// untouched because # and ## still need the argument as written.
void PreExpand(const std::vector<MacroToken> &raw, std::vector<MacroToken> &out, bool inIf)
{
    if (ExpandsToItself(raw, inIf)) {
        out.reserve(out.size() + raw.size());
        for (const MacroToken &t : raw)
            if (t.code != kLexEndOfLine)
                out.push_back(t);
        return;
    }
    // The tokens are copied into a frame that serves as the floor for reading. A function-like
    // name at the end of the argument then cannot take a '(' from the text after it.
    Frame f;
    f.tokens = TakeList();
    f.tokens.assign(raw.begin(), raw.end());
    out.reserve(out.size() + raw.size());
    gFrames.push_back(std::move(f));
    long base = static_cast<long>(gFrames.size()) - 1;
    MacroToken t;
    while (NextExpanded(t, base, inIf)) {
        if (t.code == kLexEndOfLine)
            continue;
        // Worked out before the token is moved from.
        bool isDefined = inIf && t.code == kLexIdentifier && t.text == "defined";
        out.push_back(std::move(t));
        if (isDefined)
            CopyDefinedOperand(out, base);
    }
    // NextExpanded returns false only after popping all frames above the base, so the last frame
    // is the one pushed here.
    GiveList(gFrames.back().tokens);
    gFrames.pop_back();
}

// Builds the text for #, without the outer quotes, from the argument as written. White space
// between tokens becomes one space, and what stood before the first token is dropped.
std::string Stringize(const std::vector<MacroToken> &arg, const MacroToken &use)
{
    std::string s;
    bool first = true;
    for (const MacroToken &t : arg) {
        if (t.code == kMarkEmpty || t.code == kMarkEmptyVariadic)
            continue;
        if (!first && (t.flags & kTokWhite))
            s += ' ';
        s += lexer_token_spelling(t, true);
        first = false;
    }
    // A lone backslash at the end would escape the closing quote and leave
    // the literal open; it is dropped.
    std::size_t backslashes = 0;
    while (backslashes < s.size() && s[s.size() - 1 - backslashes] == '\\')
        ++backslashes;
    // An even number is left alone, as the backslashes pair up. An odd one loses the last: three
    // become two.
    if (backslashes % 2) {
        s.pop_back();
        LexToken at = ToLex(use);
        lexer_warning(&at, 2);
    }
    return s;
}

bool IsMarker(const MacroToken &t) { return t.code == kMarkEmpty || t.code == kMarkEmptyVariadic; }
// The literals that lexer_token_spelling writes in double quotes without a prefix, with L and with
// __L32.
bool IsString(std::int16_t c) { return c == -12 || c == -13 || c == -14; }

// Carries out each ## from left to right and removes the empty markers. `out` collects the result,
// and its last token is the left operand of the next ##, so a ## b ## c makes ab first and then
// abc.
void Paste(MacroRecord *m, std::vector<MacroToken> &list, const MacroToken &use)
{
    std::vector<MacroToken> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        MacroToken &t = list[i];
        if (t.code != kLexPaste) {
            if (t.code == kMarkEmptyVariadic)
                continue;
            // An empty argument matters only as the left operand of a following ##. Anywhere else
            // it vanishes.
            if (t.code == kMarkEmpty && !(i + 1 < list.size() && list[i + 1].code == kLexPaste))
                continue;
            out.push_back(t);
            continue;
        }
        bool named = t.flags & kPasteNamedVariadic;
        // Several ## in a row, as an empty argument between them can leave, act as one.
        while (i + 1 < list.size() && list[i + 1].code == kLexPaste)
            ++i;
        bool hasR = i + 1 < list.size();
        MacroToken *L = out.empty() ? nullptr : &out.back();
        // With nothing on the left, the right operand goes through unpasted and takes over the
        // white space of the marker. If it is empty too, its marker stays only when yet another ##
        // follows.
        if (!L || IsMarker(*L)) {
            std::uint8_t white = L ? (L->flags & kTokWhite) : 0;
            if (L)
                out.pop_back();
            if (hasR) {
                MacroToken r = list[++i];
                r.flags = static_cast<std::uint8_t>((r.flags & ~kTokWhite) | white);
                if (r.code == kMarkEmpty && !(i + 1 < list.size() && list[i + 1].code == kLexPaste))
                    continue;
                if (r.code != kMarkEmptyVariadic)
                    out.push_back(r);
            }
            continue;
        }
        if (!hasR)
            continue;
        MacroToken &R = list[++i];
        if (R.code == kMarkEmpty)
            continue;
        // An empty variadic argument takes a comma before ## with it. With "#define f(a, r...)
        // g(a, ## r)", f(1) becomes g(1) and not g(1,).
        if (R.code == kMarkEmptyVariadic) {
            if (L->code == ',')
                out.pop_back();
            continue;
        }
        // Two literals of the same kind are not joined into one token. Both stay, the right one
        // without white space before it.
        if (IsString(L->code) && L->code == R.code) {
            MacroToken r = R;
            r.flags &= static_cast<std::uint8_t>(~kTokWhite);
            out.push_back(r);
            continue;
        }
        // The two spellings are written together and scanned anew. The scanner is kept quiet
        // meanwhile, since a failed paste is dealt with below, and its former setting is put back.
        std::string joined = lexer_token_spelling(*L, false) + lexer_token_spelling(R, false);
        LexToken lex{};
        // A paste that forms a comment (/ and /) or nothing is no token.
        bool quiet = scanner_set_quiet(true);
        bool whole = scanner_lex_string(&lex, joined.c_str());
        scanner_set_quiet(quiet);
        if (whole && lex.code != kLexEndOfInput && lex.code != kLexComment && lex.code != kLexEndOfLine) {
            std::uint8_t white = L->flags & kTokWhite;
            MacroToken n = FromLex(lex);
            // The new token takes only the left operand's white space. A kTokNoExpand on either
            // operand is lost, so a name formed by pasting can be expanded when the result is
            // rescanned.
            n.flags = white;
            n.pos = L->pos;
            n.sourceLength = L->sourceLength;
            *L = n;
        } else {
            // Reported once per macro, which kMacroPasteWarned remembers. warning_errors is
            // switched off for this one call and then restored.
            if (!named && copts.warn_illtokenpasting && !(m->flags & kMacroPasteWarned)) {
                m->flags |= kMacroPasteWarned;
                std::uint8_t errors = copts.warning_errors;
                copts.warning_errors = 0;
                LexToken at = ToLex(use);
                lexer_warning(&at, 340, lexer_token_spelling(*L, false).c_str(),
                              lexer_token_spelling(R, false).c_str());
                copts.warning_errors = errors;
            }
            // When the paste fails, both tokens remain side by side with no space between them.
            MacroToken r = R;
            r.flags &= static_cast<std::uint8_t>(~kTokWhite);
            out.push_back(r);
        }
    }
    list.swap(out);
}

// Reads the arguments after '('; false after an error.
bool CollectArgs(MacroRecord *m, const MacroToken &use, long base, std::vector<std::vector<MacroToken>> &args,
                 MacroToken &close)
{
    // The record's count is one more than the number of parameters, which keeps "f()" (1) apart
    // from an object-like macro (0).
    int n = m->count - 1;
    bool variadic = m->flags & (kMacroVariadic | kMacroNamedVariadic);
    MacroToken t;
    // A name read while its own macro is being expanded stays unexpandable,
    // even when the argument list runs on past the end of that expansion.
    auto next = [&](MacroToken &out) {
        for (;;) {
            if (!Pull(out, base)) {
                out = MacroToken{};
                return;
            }
            if (out.code == kLexIdentifier && out.name && !(out.flags & kTokNoExpand)) {
                MacroRecord *named = lexer_macro_lookup(out.name);
                if (named && (named->flags & kMacroExpanding))
                    out.flags |= kTokNoExpand;
            }
            // Line ends inside the parentheses are skipped, so a call can spread over several
            // lines.
            if (out.code != kLexEndOfLine)
                return;
        }
    };
    if (n == 0) {
        next(t);
        if (t.code == ')') {
            close = t;
            return true;
        }
        if (IsEnd(t)) {
            ErrorAt(use, 3);
            // The end of the input goes back so that the callers further out meet it too.
            std::vector<MacroToken> back{t};
            PushBack(back, base);
            return false;
        }
        ErrorAt(use, 339, m->name->text, 0);
        return false;
    }
    args.assign(static_cast<std::size_t>(n), {});
    int got = 0;
    bool ended = false, trailingComma = false;
    while (!ended) {
        std::vector<MacroToken> arg = TakeList();
        int depth = 0;
        // The variadic parameter takes the rest of the list, commas included, up to the closing
        // parenthesis.
        bool last = variadic && got == n - 1;
        for (;;) {
            next(t);
            if (IsEnd(t)) {
                // A list cut off by the end of the input expands to nothing:
                // what it holds is the rest of the file, and rescanning that
                // as an argument would collect each invocation in it again
                // for every one before it.
                ErrorAt(use, 3);
                std::vector<MacroToken> back{t};
                PushBack(back, base);
                GiveList(arg);
                return false;
            }
            if (depth == 0 && t.code == ')') {
                close = t;
                ended = true;
                break;
            }
            // Only commas outside inner parentheses separate arguments: f((a,b),c) has two.
            if (depth == 0 && t.code == ',' && !last)
                break;
            if (t.code == '(')
                ++depth;
            else if (t.code == ')')
                --depth;
            arg.push_back(std::move(t));
        }
        if (got < n) {
            // An argument without tokens gets a marker, so a collected argument is never an empty
            // list. Expand relies on this.
            if (arg.empty()) {
                MacroToken mark;
                mark.code = last ? kMarkEmptyVariadic : kMarkEmpty;
                arg.push_back(mark);
            }
            args[static_cast<std::size_t>(got)] = std::move(arg);
        } else if (!ended || !arg.empty() || got > n) {
            trailingComma = true;
        }
        ++got;
        // For two parameters, f(1,2,3) stops at the second comma, where got is 2. The variadic
        // argument does not get here, as it ends only at the closing parenthesis.
        if (!ended && got == n && !last) {
            // A comma after the last argument.
            trailingComma = true;
            break;
        }
    }
    if (trailingComma || got > n) {
        ErrorAt(use, 339, m->name->text, n);
        return false;
    }
    // A named variadic argument may be left out together with its comma. A marker fills its place
    // so that ", ##" can still remove the comma in the body.
    if (got == n - 1 && (m->flags & kMacroNamedVariadic)) {
        MacroToken mark;
        mark.code = kMarkEmptyVariadic;
        args[static_cast<std::size_t>(n - 1)] = {mark};
        got = n;
    }
    if (got < n) {
        if (n == 1 && got == 0)
            return true;
        ErrorAt(use, 338, m->name->text, got, (m->flags & kMacroVariadic) ? ">=" : "", n);
        return false;
    }
    return true;
}

// Expansions inside the arguments of expansions nest on the machine stack;
// a nesting this deep ends the compilation instead of the stack.
constexpr int kMaxExpansionNesting = 1024;
// Counts the Expand calls now open on the machine stack. Frames waiting to be read do not count.
int gNesting = 0;

struct NestingGuard {
    explicit NestingGuard(const MacroToken &use)
    {
        if (++gNesting > kMaxExpansionNesting) {
            // Set to zero before leaving. The test in the destructor keeps the guards still open
            // from taking the count below zero.
            gNesting = 0;
            ErrorAt(use, 12);
            Msg_FatalExit(CPreprocessor_MessageContext());
        }
    }
    ~NestingGuard()
    {
        if (gNesting > 0)
            --gNesting;
    }
};

// Replaces one use of a macro. It reads the arguments if there are any, builds the result and
// pushes it as a frame for NextExpanded to read. The name, and the '(' of a call, have already
// been read. After an error in the arguments no frame is pushed and the use yields nothing.
void Expand(MacroRecord *m, const MacroToken &use, long base, bool inIf)
{
    NestingGuard nesting(use);
    // Switched off while arguments are read and tokens pasted. It is restored below on success and
    // on failure alike.
    std::uint8_t keep = copts.keepcomments;
    copts.keepcomments = 0;
    std::vector<MacroToken> result = TakeList();
    // An object-like macro has no closing token, so its use stands in for it when the length is
    // worked out.
    MacroToken close = use;
    bool ok = true;
    if (m->flags & kMacroBuiltin) {
        auto it = gBuiltins.find(m);
        std::vector<std::vector<MacroToken>> args;
        if (m->count && !CollectArgs(m, use, base, args, close))
            ok = false;
        if (ok && it != gBuiltins.end()) {
            // A builtin gets its arguments as one flat list, with separating commas and empty
            // markers taken out.
            std::vector<MacroToken> extra;
            for (auto &a : args)
                for (auto &t : a)
                    if (!IsMarker(t))
                        extra.push_back(t);
            it->second(m, use, extra, result);
        }
    } else {
        std::vector<std::vector<MacroToken>> args;
        if (m->count && !CollectArgs(m, use, base, args, close))
            ok = false;
        if (ok) {
            std::vector<MacroToken> body = TakeList();
            AppendBody(DecodedTokens(m), body);
            result.reserve(body.size());
            // Without parameters in use, # or ##, the body is the result as it stands, and the
            // steps below are skipped.
            if (!(m->flags & kMacroSubstitutes)) {
                std::swap(result, body);
            } else {
                // An argument expanded once is never empty (an empty one holds
                // a marker), so emptiness tells which are still to expand.
                std::vector<std::vector<MacroToken>> expanded(args.size());
                bool paste = false;
                for (MacroToken &t : body) {
                    if (!(t.flags & kBodyParam)) {
                        if (t.code == kLexPaste)
                            paste = true;
                        t.flags &= static_cast<std::uint8_t>(~(kBodyStringize | kBodyPasteOperand));
                        result.push_back(std::move(t));
                        continue;
                    }
                    std::size_t i = static_cast<std::size_t>(t.code - 1);
                    if (i >= args.size())
                        continue;
                    if (!result.empty() && result.back().code == kLexPaste && i + 1 == args.size() &&
                        (m->flags & kMacroNamedVariadic))
                        result.back().flags |= kPasteNamedVariadic;
                    // The first token of the argument takes its white space from the parameter's
                    // place in the body, not from the call.
                    std::uint8_t white = t.flags & kTokWhite;
                    if (t.flags & kBodyStringize) {
                        MacroToken s;
                        s.code = kLexStringLiteral;
                        s.text = Stringize(args[i], use);
                        s.flags = white;
                        result.push_back(s);
                        continue;
                    }
                    const std::vector<MacroToken> *src;
                    if (t.flags & kBodyPasteOperand) {
                        src = &args[i];
                    } else {
                        if (expanded[i].empty()) {
                            expanded[i] = TakeList();
                            PreExpand(args[i], expanded[i], inIf);
                            // An argument can expand to nothing, for instance when it names an
                            // empty macro. The marker records that it has been done and gives ##
                            // an operand.
                            if (expanded[i].empty()) {
                                MacroToken mark;
                                mark.code = args[i].empty() ? kMarkEmpty : args[i][0].code;
                                if (!IsMarker(mark))
                                    mark.code = kMarkEmpty;
                                expanded[i].push_back(mark);
                            }
                        }
                        src = &expanded[i];
                    }
                    std::size_t first = result.size();
                    // A marker calls for Paste even where the body has no ##, because that is
                    // where markers are removed.
                    for (const MacroToken &a : *src) {
                        if (IsMarker(a))
                            paste = true;
                        result.push_back(a);
                    }
                    if (result.size() > first)
                        result[first].flags = static_cast<std::uint8_t>((result[first].flags & ~kTokWhite) | white);
                }
                if (paste)
                    Paste(m, result, use);
                for (auto &list : expanded)
                    GiveList(list);
            }
            GiveList(body);
        }
        for (auto &list : args)
            GiveList(list);
    }
    copts.keepcomments = keep;
    if (!ok || result.empty()) {
        GiveList(result);
        return;
    }
    // Expanded tokens stand at the macro's use, which covers the whole call.
    std::uint32_t length = use.sourceLength;
    if (close.pos.source == use.pos.source && SourceRef_Line(close.pos) == SourceRef_Line(use.pos) &&
        SourceRef_Offset(close.pos) >= SourceRef_Offset(use.pos))
        length = SourceRef_Offset(close.pos) + close.sourceLength - SourceRef_Offset(use.pos);
    for (MacroToken &t : result) {
        t.pos = use.pos;
        t.sourceLength = length;
        t.lineBreak = 0;
        // NextExpanded passes over identifiers without a name node, so one that lacks it gets it
        // here, before the rescan.
        if (t.code == kLexIdentifier && !t.name)
            t.name = NameTable_GetName(t.text.c_str());
        if (t.flags & kBodyNoExpand)
            t.flags = static_cast<std::uint8_t>((t.flags & ~kBodyNoExpand) | kTokNoExpand);
    }
    // The first token takes the place of the macro's name, with the white space and line break
    // that stood before it.
    result[0].flags = static_cast<std::uint8_t>(result[0].flags | (use.flags & kTokWhite));
    result[0].lineBreak = use.lineBreak;
    Frame f;
    f.tokens = std::move(result);
    f.macro = m;
    // Set only now, after the arguments were expanded, so that in f(f(1)) the inner call is
    // expanded too. It holds until PopFrame.
    m->flags |= kMacroExpanding;
    gFrames.push_back(std::move(f));
}

// Records a macro; the old record (of the lookup rule) is passed in.
bool SameDefinition(const MacroRecord *a, const MacroRecord *b)
{
    // Compares the encoded bytes, which include the white space bits, so a+b and a + b are
    // different definitions. Parameters appear there as numbers, so their names are compared
    // separately, and differing names pass under cpp_extensions.
    if (a->count != b->count || a->bodyLength != b->bodyLength)
        return false;
    if (a->bodyLength && std::memcmp(a->body, b->body, a->bodyLength))
        return false;
    for (int i = 0; i + 1 < a->count; ++i)
        if (a->parameters[i] != b->parameters[i] && !copts.cpp_extensions)
            return false;
    return true;
}

// Writes the macro as a #define line, preceded by the macros its body names. Those are appended to
// `out` while this line is still being put together, so what a macro uses comes before it.
void PrintInto(MacroRecord *m, std::string &out, int depth)
{
    std::string line = "#define ";
    line += m->name->text;
    if (m->count) {
        line += '(';
        for (int i = 0; i + 1 < m->count; ++i) {
            if (i)
                line += ',';
            line += std::strcmp(m->parameters[i]->text, "__VA_ARGS__") ? m->parameters[i]->text : "...";
        }
        line += ')';
    }
    line += ' ';
    std::vector<MacroToken> body;
    Decode(m, body);
    // The flag that blocks recursive expansion serves here to keep a macro from being printed
    // inside itself.
    m->flags |= kMacroExpanding;
    for (const MacroToken &t : body) {
        if (t.flags & kTokWhite)
            line += ' ';
        if (t.flags & kBodyStringize)
            line += '#';
        if (t.code == 0)
            line += "/*eof*/";
        else
            line += (t.flags & kBodyParam) ? t.text.str() : lexer_token_spelling(t, false);
        if (t.code == kLexIdentifier && !(t.flags & kBodyParam) && t.name && depth < 64) {
            MacroRecord *inner = lexer_macro_lookup(t.name);
            // A macro being printed is not printed again: self-reference ends here.
            if (inner && !(inner->flags & (kMacroExpanding | kMacroBuiltin)))
                PrintInto(inner, out, depth + 1);
        }
    }
    m->flags &= static_cast<std::uint16_t>(~kMacroExpanding);
    out += line;
    out += '\n';
}

}  // namespace

// The lookup that decides whether a name acts as a macro. A hidden record answers null even if an
// older one lies behind it in the chain. For a builtin the builtinInForce hook, when set, decides
// which record, if any, applies.
MacroRecord *lexer_macro_lookup(NameNode *name)
{
    if (!name)
        return nullptr;
    MacroRecord *m = FirstRecord(name);
    if (!m)
        return nullptr;
    if (m->flags & kMacroHidden)
        return nullptr;
    if ((m->flags & kMacroBuiltin) && Hooks().builtinInForce)
        return Hooks().builtinInForce(m);
    return m;
}

// Makes a zeroed record in the global pool but does not enter it in the table. `count` is 0 for an
// object-like macro, else the number of parameters plus one.
MacroRecord *lexer_macro_new(NameNode *name, std::uint16_t count)
{
    auto *m = static_cast<MacroRecord *>(Mem_GlobalAlloc(sizeof(MacroRecord)));
    std::memset(m, 0, sizeof *m);
    m->name = name;
    m->count = count;
    return m;
}

MacroRecord *lexer_macro_bucket(std::uint32_t index) { return index < kBuckets ? gTable[index] : nullptr; }

// Goes to the head of its chain and becomes the map's record for the name, hiding any earlier one
// until it is removed.
void lexer_macro_insert(MacroRecord *record)
{
    std::uint32_t b = Bucket(record->name);
    record->next = gTable[b];
    gTable[b] = record;
    gFirstOfName.Put(record->name, record);
}

void lexer_macro_remove(MacroRecord *record)
{
    for (MacroRecord **p = &gTable[Bucket(record->name)]; *p; p = &(*p)->next)
        if (*p == record) {
            *p = record->next;
            // The map changes only when the name's first record goes. The next record of that name
            // then takes over, or the entry is erased if there is none. The unlinked record's own
            // `next` still leads into the chain here.
            if (gFirstOfName.Find(record->name) == record) {
                if (MacroRecord *next = NextOfName(record->next, record->name))
                    gFirstOfName.Put(record->name, next);
                else
                    gFirstOfName.Erase(record->name);
            }
            return;
        }
}

void lexer_macro_purge()
{
    gDecodedBodies.clear();
    gFirstOfName.Clear();
    // Unlinks builtin and hidden records and rebuilds the map from what is left. Put with
    // `replace` false keeps the first record met in a chain, which is the newest.
    for (auto &head : gTable)
        for (MacroRecord **p = &head; *p;)
            if ((*p)->flags & (kMacroBuiltin | kMacroHidden)) {
                *p = (*p)->next;
            } else {
                gFirstOfName.Put((*p)->name, *p, false);
                p = &(*p)->next;
            }
}

// Forgets all macros. The records themselves lie in the global pool and are not freed here.
void lexer_clear_macro_table()
{
    gDecodedBodies.clear();
    for (auto &head : gTable)
        head = nullptr;
    gFirstOfName.Clear();
    gBuiltins.clear();
}

// Defines an object-like macro from a text whose tokens are separated by spaces. Each word is
// scanned once as one token, so "unsigned long" gives two, the second with white space before it.
// An existing definition is not checked, only hidden.
MacroRecord *lexer_macro_define_text(const char *name, const char *replacement)
{
    MacroRecord *m = lexer_macro_new(NameTable_GetName(name), 0);
    std::vector<std::uint8_t> body;
    const char *p = replacement;
    bool first = true;
    while (*p) {
        bool white = false;
        while (*p == ' ') {
            ++p;
            white = true;
        }
        if (!*p)
            break;
        const char *q = p;
        while (*q && *q != ' ')
            ++q;
        std::string word(p, q);
        LexToken t{};
        scanner_lex_string(&t, word.c_str());
        std::string text(t.text ? t.text : "", t.length);
        EncodeToken(body, t.code, white && !first, 0, FixedText(t.code, text) ? nullptr : &text);
        first = false;
        p = q;
    }
    if (!body.empty()) {
        // Taken before the two closing zero bytes are added, since bodyLength leaves them out.
        m->bodyLength = static_cast<std::uint32_t>(body.size());
        Put16(body, 0);
        m->body = static_cast<std::uint8_t *>(Mem_GlobalAlloc(static_cast<std::uint32_t>(body.size())));
        std::memcpy(m->body, body.data(), body.size());
    }
    lexer_macro_insert(m);
    return m;
}

MacroRecord *lexer_macro_define_builtin(const char *name, std::uint16_t count, BuiltinExpander expand)
{
    MacroRecord *m = lexer_macro_new(NameTable_GetName(name), count);
    m->flags = kMacroBuiltin;
    gBuiltins[m] = expand;
    lexer_macro_insert(m);
    return m;
}

// Reads the rest of a #define line as raw tokens, so nothing in it is expanded, and records the
// macro. The line end is handed back for the caller to read.
void lexer_define_directive()
{
    LexToken lex{};
    std::int16_t code = lexer_read_raw(&lex);
    if (code != kLexIdentifier) {
        if (code == kLexEndOfLine || code == kLexEndOfInput) {
            lexer_error(&lex, 13);
            scanner_unread_token();
        } else {
            lexer_error(&lex, 8);
            lexer_skip_rest_of_line();
        }
        return;
    }
    MacroToken nameTok = FromLex(lex);
    LexToken nameLex = lex;
    // An own copy, because `lex` is filled again by each further read.
    std::string nameText = nameTok.text.str();
    NameNode *name = NameTable_GetName(nameText.c_str());
    if (nameText == "defined")
        lexer_error(&nameLex, 380, nameText.c_str());
    else if (copts.cplusplus && IsAltOperator(nameText.c_str())) {
        if (copts.ANSI_strict)
            lexer_error(&nameLex, 379, nameText.c_str());
        else
            lexer_warning(&nameLex, 379, nameText.c_str());
    }
    // Looked up before the new record goes in. A builtin does not count as an earlier definition:
    // it is hidden and not reported.
    MacroRecord *old = lexer_macro_lookup(name);
    if (old && (old->flags & kMacroBuiltin))
        old = nullptr;
    lexer_set_guard_dirty();

    std::vector<NameNode *> params;
    std::uint16_t flags = 0;
    std::uint16_t count = 0;
    code = lexer_read_raw(&lex);
    // Only a '(' directly after the name opens a parameter list. "#define f (x)" defines an
    // object-like macro whose body is (x).
    if (code == '(' && !lex.whiteBefore) {
        count = 1;
        code = lexer_read_raw(&lex);
        if (code != ')') {
            for (;;) {
                if (code == kLexIdentifier) {
                    std::string p(lex.text, lex.length);
                    NameNode *pn = NameTable_GetName(p.c_str());
                    if (p == "__VA_ARGS__" && (copts.c9x || !copts.ANSI_strict)) {
                        lexer_error(&lex, 266, p.c_str());
                        lexer_skip_rest_of_line();
                        return;
                    }
                    for (NameNode *q : params)
                        if (q == pn) {
                            lexer_error(&lex, 266, p.c_str());
                            lexer_skip_rest_of_line();
                            return;
                        }
                    // Parameters past the 255th are reported and not stored, but the list is still
                    // read to its end.
                    if (params.size() < 255)
                        params.push_back(pn);
                    else
                        lexer_error(&lex, 11);
                    code = lexer_read_raw(&lex);
                    if (code == ',') {
                        code = lexer_read_raw(&lex);
                        continue;
                    }
                    if (code == -25 || (lex.text && !std::strcmp(lex.text, "..."))) {
                        if (!copts.gcc_extensions && copts.ANSI_strict)
                            lexer_error(&lex, 266, "...");
                        flags |= kMacroNamedVariadic;
                        code = lexer_read_raw(&lex);
                    }
                } else if (lex.text && !std::strcmp(lex.text, "...")) {
                    if (!copts.c9x && copts.ANSI_strict)
                        lexer_error(&lex, 266, "...");
                    // A bare "..." becomes an ordinary last parameter named __VA_ARGS__, so the
                    // body finds it like any other.
                    params.push_back(NameTable_GetName("__VA_ARGS__"));
                    flags |= kMacroVariadic;
                    code = lexer_read_raw(&lex);
                } else if (code == kLexEndOfLine || code == kLexEndOfInput) {
                    lexer_error(&lex, 13);
                    scanner_unread_token();
                    return;
                } else {
                    lexer_error(&lex, 10);
                    lexer_skip_rest_of_line();
                    return;
                }
                // After either variadic form no comma is accepted, which keeps the variadic
                // parameter last.
                if (code == ')')
                    break;
                if (code == kLexEndOfLine || code == kLexEndOfInput) {
                    lexer_error(&lex, 13);
                    scanner_unread_token();
                    return;
                }
                lexer_error(&lex, 10);
                lexer_skip_rest_of_line();
                return;
            }
        }
        // f() gives 1 and f(a,b) gives 3.
        count = static_cast<std::uint16_t>(1 + params.size());
        code = lexer_read_raw(&lex);
    }

    // The replacement list.
    std::vector<std::uint8_t> body;
    // White space before the first body token is not stored, so it does not count when definitions
    // are compared.
    bool first = true;
    bool prevPaste = false;
    std::size_t lastParamHeader = SIZE_MAX;  // offset of the flag byte of the last stored parameter
    bool lastWasParam = false;
    // The parameter's number from 1, or 0 when the token is none. Names are compared by spelling.
    auto paramIndex = [&](const LexToken &t) -> int {
        if (t.code != kLexIdentifier || !count)
            return 0;
        std::string s(t.text, t.length);
        for (std::size_t i = 0; i < params.size(); ++i)
            if (s == params[i]->text)
                return static_cast<int>(i + 1);
        return 0;
    };
    bool pendingReread = false;
    for (;;) {
        if (!pendingReread && code != kLexEndOfLine && code != kLexEndOfInput) {
            // `code`/`lex` hold the current token.
        }
        pendingReread = false;
        if (code == kLexEndOfLine || code == kLexEndOfInput)
            break;
        bool white = lex.whiteBefore && !first;
        // # is an operator only in a function-like macro. In an object-like one it is stored as an
        // ordinary token.
        if (code == '#' && count) {
            bool hashWhite = white;
            code = lexer_read_raw(&lex);
            int pi = paramIndex(lex);
            if (code == kLexIdentifier) {
                flags |= kMacroSubstitutes;
                std::string text(lex.text, lex.length);
                if (pi) {
                    lastParamHeader = body.size() + 2;
                    EncodeToken(
                        body, static_cast<std::int16_t>(pi), hashWhite,
                        static_cast<std::uint8_t>(kBodyParam | kBodyStringize | (prevPaste ? kBodyPasteOperand : 0)),
                        nullptr);
                    lastWasParam = true;
                } else {
                    EncodeToken(body, code, hashWhite, kBodyStringize, &text);
                    lastWasParam = false;
                }
                prevPaste = false;
                first = false;
                code = lexer_read_raw(&lex);
                continue;
            }
            std::string hash = "#";
            // No name follows the #, so it is stored as itself. The token already read is handled
            // by the next round of the loop.
            EncodeToken(body, '#', hashWhite, 0, nullptr);
            lastWasParam = false;
            prevPaste = false;
            first = false;
            pendingReread = true;
            continue;
        }
        if (code == kLexPaste) {
            LexToken at = lex;
            std::string pasteText(at.text ? at.text : "", at.length);
            // The token after ## is read ahead because ## may stand neither first nor last in a
            // body.
            std::int16_t after = lexer_read_raw(&lex);
            if (first || after == kLexEndOfLine || after == kLexEndOfInput) {
                lexer_error(&at, 18);
                if (after != kLexEndOfLine && after != kLexEndOfInput)
                    lexer_skip_rest_of_line();
                else
                    scanner_unread_token();
                code = kLexEndOfLine;
                goto finish;
            }
            flags |= kMacroSubstitutes;
            // The parameter before ## was stored before the ## was seen, so its flag byte is
            // changed afterwards. For "a ## b" the byte of a goes from 0x04 to 0x14, and b is
            // stored with 0x14 at once.
            if (lastWasParam && lastParamHeader != SIZE_MAX)
                body[lastParamHeader] |= kBodyPasteOperand;
            EncodeToken(body, kLexPaste, white, 0, FixedText(kLexPaste, pasteText) ? nullptr : &pasteText);
            prevPaste = true;
            lastWasParam = false;
            first = false;
            code = after;
            continue;
        }
        if (int pi = paramIndex(lex)) {
            flags |= kMacroSubstitutes;
            lastParamHeader = body.size() + 2;
            EncodeToken(body, static_cast<std::int16_t>(pi), white,
                        static_cast<std::uint8_t>(kBodyParam | (prevPaste ? kBodyPasteOperand : 0)), nullptr);
            lastWasParam = true;
        } else {
            // An identifier keeps its text in the body, while operators with a fixed spelling are
            // stored by code alone.
            std::string text(lex.text ? lex.text : "", lex.length);
            bool fixed = code != kLexIdentifier && scanner_tokenhasfixedtext(&lex) && FixedText(code, text);
            EncodeToken(body, code, white, 0, fixed ? nullptr : &text);
            lastWasParam = false;
        }
        prevPaste = false;
        first = false;
        code = lexer_read_raw(&lex);
    }
    scanner_unread_token();
finish:
    if (body.size() + 2 > kMaxBody) {
        lexer_error(&nameLex, 12);
        return;
    }
    MacroRecord *m = lexer_macro_new(name, count);
    m->flags = flags;
    m->position = nameLex.pos;
    if (!body.empty()) {
        m->bodyLength = static_cast<std::uint32_t>(body.size());
        Put16(body, 0);
        m->body = static_cast<std::uint8_t *>(Mem_GlobalAlloc(static_cast<std::uint32_t>(body.size())));
        std::memcpy(m->body, body.data(), body.size());
    }
    if (!params.empty()) {
        m->parameters =
            static_cast<NameNode **>(Mem_GlobalAlloc(static_cast<std::uint32_t>(params.size() * sizeof(NameNode *))));
        for (std::size_t i = 0; i < params.size(); ++i)
            m->parameters[i] = params[i];
    }
    if (old) {
        // Repeating the same definition is allowed without a message. The old record stays in the
        // table and the hook below is not called.
        if (SameDefinition(old, m))
            return;
        bool warn = (copts.gcc_extensions || copts.cpp_extensions) && !copts.ANSI_strict;
        if (warn)
            lexer_warning(&nameLex, 9, nameText.c_str());
        else
            lexer_error(&nameLex, 9, nameText.c_str());
        // A second message points at the earlier definition, with show_error_filestack off for
        // that message only.
        if (old->position.source) {
            std::uint8_t stack = copts.show_error_filestack;
            copts.show_error_filestack = 0;
            if (warn)
                lexer_warning_at(&old->position, 337);
            else
                lexer_error_at(&old->position, 337);
            copts.show_error_filestack = stack;
        }
        // Taken out and not just hidden, so that a later #undef does not bring the old definition
        // back.
        lexer_macro_remove(old);
    }
    lexer_macro_insert(m);
    if (Hooks().macroDefined) {
        // The scanner has read on since the name, so the text is pointed at the copy held here
        // before the hook sees it.
        nameLex.text = nameText.c_str();
        LexToken end{};
        Hooks().macroDefined(lexer_get_current_file(), &nameLex, &end, m);
    }
}

void lexer_undef_directive()
{
    LexToken lex{};
    std::int16_t code = lexer_read_raw(&lex);
    if (code != kLexIdentifier) {
        if (code == kLexEndOfLine || code == kLexEndOfInput) {
            lexer_error(&lex, 13);
            scanner_unread_token();
        } else {
            lexer_error(&lex, 8);
            lexer_skip_rest_of_line();
        }
        return;
    }
    lexer_set_guard_dirty();
    NameNode *name = NameTable_GetName(std::string(lex.text, lex.length).c_str());
    // Takes the raw first record and not the looked-up one. Hidden macros and builtins not in
    // force are left alone. Only this one record is removed, so an older one of the same name,
    // such as a builtin, shows again.
    if (MacroRecord *m = FirstRecord(name)) {
        if (m->flags & kMacroHidden)
            return;
        if ((m->flags & kMacroBuiltin) && Hooks().builtinInForce && !Hooks().builtinInForce(m))
            return;
        lexer_macro_remove(m);
    }
}

// Scans the text once and appends the token it gives. An empty text appends nothing.
void lexer_token_from_text(const std::string &text, std::vector<MacroToken> &out)
{
    if (text.empty())
        return;
    LexToken lex{};
    scanner_lex_string(&lex, text.c_str());
    out.push_back(FromLex(lex));
}

namespace {

// Puts the text in quotes, with a backslash before each quote and backslash in it, so that
// scanning the literal gives the same characters back.
std::string Quoted(const std::string &s)
{
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + '"';
}

// Gives the line being read when the expansion runs. For __LINE__ inside a macro argument that is
// after the whole call has been read.
void ExpandLine(MacroRecord *, const MacroToken &, const std::vector<MacroToken> &, std::vector<MacroToken> &out)
{
    lexer_token_from_text(std::to_string(lexer_get_current_linenum()), out);
}

// __FILE__: the file's own name, with its directories only under
// fullpath_file.
void ExpandFile(MacroRecord *, const MacroToken &, const std::vector<MacroToken> &, std::vector<MacroToken> &out)
{
    NameNode *name = lexer_get_current_filename();
    const char *text = name ? name->text : "";
    const char *slash = std::strrchr(text, '/');
    // With fullpath_file off, "src/a.c" gives "a.c".
    if (slash && !copts.fullpath_file)
        text = slash + 1;
    lexer_token_from_text(Quoted(text), out);
}

// The date and time of the compile, in the C locale's form whatever the
// environment's locale says: "Mmm dd yyyy" with the day padded by a space.
void ExpandDateTime(MacroRecord *m, const MacroToken &, const std::vector<MacroToken> &, std::vector<MacroToken> &out)
{
    // One function serves __DATE__ and __TIME__ and tells them apart by the record's name. The
    // clock is read at each use, so two uses can differ.
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    if (!std::strcmp(m->name->text, "__DATE__"))
        std::snprintf(text, sizeof text, "\"%s %2d %d\"", kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_year + 1900);
    else
        std::snprintf(text, sizeof text, "\"%02d:%02d:%02d\"", tm.tm_hour, tm.tm_min, tm.tm_sec);
    lexer_token_from_text(text, out);
}

// __env_var(NAME): the variable's value as a string literal; an unset one
// gives the empty literal.
void ExpandEnvVar(MacroRecord *, const MacroToken &use, const std::vector<MacroToken> &args,
                  std::vector<MacroToken> &out)
{
    // The argument arrives unexpanded, so the name is taken as written even if it is a macro.
    // After the error the use yields no token.
    if (args.size() != 1 || args[0].code != kLexIdentifier) {
        LexToken at = ToLex(use);
        lexer_error(&at, 8);
        return;
    }
    const char *value = std::getenv(args[0].text.c_str());
    lexer_token_from_text(Quoted(value ? value : ""), out);
}

// __ide_target("name"): 1 when the current build target has exactly that
// name, else 0. The argument is read with macros expanded.
void ExpandIdeTarget(MacroRecord *, const MacroToken &use, const std::vector<MacroToken> &args,
                     std::vector<MacroToken> &out)
{
    std::vector<MacroToken> expanded;
    PreExpand(args, expanded, false);
    bool match = false;
    if (expanded.size() != 1 || expanded[0].code != kLexStringLiteral) {
        LexToken at = ToLex(expanded.empty() ? use : expanded[0]);
        lexer_error(&at, 335);
    } else {
        // Cleared, and one byte longer than the size passed on, so the name ends with a zero. If
        // there is no context or the call fails, the answer is 0.
        char target[256] = {};
        KXPluginPrivateContext *context = CPreprocessor_PluginContext();
        if (context && KXGetTargetName(context, target, sizeof target - 1) == kKXNoErr)
            match = expanded[0].text == target;
    }
    lexer_token_from_text(match ? "1" : "0", out);
}

}  // namespace

void lexer_define_special_macros()
{
    lexer_macro_define_builtin("__LINE__", 0, ExpandLine);
    lexer_macro_define_builtin("__FILE__", 0, ExpandFile);
    lexer_macro_define_builtin("__DATE__", 0, ExpandDateTime);
    lexer_macro_define_builtin("__TIME__", 0, ExpandDateTime);
    // A count of 2 means one parameter. The two above it with 0 take no argument list.
    lexer_macro_define_builtin("__ide_target", 2, ExpandIdeTarget);
    lexer_macro_define_builtin("__env_var", 2, ExpandEnvVar);
}

// The head of the chain the name falls into, which may belong to another name. The caller has to
// compare names along the chain.
MacroRecord *lexer_macro_first(NameNode *name) { return name ? gTable[Bucket(name)] : nullptr; }

// Macros come in table order, not in the order of their definition. One that others refer to can
// appear more than once.
std::string lexer_print_macros_with_prefix(const char *prefix)
{
    std::string out;
    std::size_t length = std::strlen(prefix);
    for (MacroRecord *head : gTable)
        for (MacroRecord *m = head; m; m = m->next)
            if (!std::strncmp(m->name->text, prefix, length))
                PrintInto(m, out, 0);
    return out;
}

std::string lexer_print_macro(MacroRecord *record)
{
    std::string out;
    PrintInto(record, out, 0);
    return out;
}

// Literals are held without prefix and quotes, which are added again here by token code. Other
// tokens give their text as it is.
std::string lexer_token_spelling(const MacroToken &t, bool escape)
{
    const char *prefix = "";
    char open = 0, close = 0;
    switch (t.code) {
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
    default: return t.text.str();
    }
    std::string s = prefix;
    s += open;
    s += t.text;
    s += close;
    // Escaping serves the # operator, where the spelling goes inside another literal: the string
    // "a" becomes \"a\". The <...> form is not escaped.
    if (!escape || t.code == -16)
        return s;
    std::string e;
    for (char c : s) {
        if (c == '"' || c == '\\')
            e += '\\';
        e += c;
    }
    return e;
}

namespace {

// --- Macros in inline assembler ----------------------------------------------
//
// The inline assembler reads its lines with lexical rules of its own (';'
// may start a comment, '@' belongs to names), which a replacement list,
// read as C where the macro was defined, does not follow. An expansion met
// inside an asm block, or one that holds an asm keyword, is therefore
// spelled out and the text scanned again from the macro's use, each of its
// tokens under the rules in force when the parser reads it.

constexpr std::int16_t kKeywordAsm = 312;  // asm, __asm and __asm__

bool IsAsmKeyword(const MacroToken &t)
{
    // The search for "asm" in the spelling is a quick filter that spares most names the keyword
    // lookup.
    return t.code == kLexIdentifier && t.name && std::strstr(t.name->text, "asm") &&
           lexer_keyword_code(t.name) == kKeywordAsm;
}

// Looks at the token already read and at those still waiting in all open frames. Macros not yet
// expanded among them are not looked into.
bool ExpansionHoldsAsm(const MacroToken &first)
{
    if (IsAsmKeyword(first))
        return true;
    for (const Frame &f : gFrames)
        for (std::size_t i = f.cursor; i < f.tokens.size(); ++i)
            if (IsAsmKeyword(f.tokens[i]))
                return true;
    return false;
}

// Takes the rest of the outermost expansion, `t` its first token, as text
// and pushes that text on the scanner.
void RescanAsAsmText(MacroToken t)
{
    std::string text;
    // Every token of an expansion carries the position of its use, so the first one gives the
    // position for the pushed text.
    SourceRef use = t.pos;
    MacroToken last;
    // Where the last token begins in `text`, so that it can be cut off again if it turns out to be
    // the name of a call.
    std::size_t lastStart = 0;
    auto append = [&](const MacroToken &token) {
        if (IsMarker(token))
            return;
        if (token.code == kLexEndOfLine) {
            text += '\n';
            return;
        }
        if (!text.empty() && (token.flags & kTokWhite))
            text += ' ';
        lastStart = text.size();
        text += lexer_token_spelling(token, false);
        last = token;
    };
    append(t);
    for (;;) {
        // Reads with the outermost frame as the floor, so the source behind the use is not touched
        // while the expansion is spelled out.
        if (NextExpanded(t, 0, false)) {
            append(t);
            continue;
        }
        PopFrame();
        // A function-like macro named last takes its arguments from the
        // text after the use.
        MacroRecord *m = last.code == kLexIdentifier && last.name && !(last.flags & kTokNoExpand)
                             ? lexer_macro_lookup(last.name)
                             : nullptr;
        // Goes on only when the last name is a function-like macro that may be expanded and '('
        // comes next from the scanner. Tokens waiting in gAhead would come before that '(', so
        // they rule it out.
        if (!m || !m->count || (m->flags & kMacroExpanding) || !gAhead.empty() || scanner_peek_token(nullptr) != '(')
            break;
        MacroToken paren, call = last;
        // Consumes the '(' just seen, as Expand expects to start with the first argument.
        Pull(paren, -1);
        text.resize(lastStart);
        last = MacroToken{};
        Expand(m, call, -1, false);
        // The call gave no tokens or failed, so no frame was pushed and there is nothing more to
        // read.
        if (gFrames.empty())
            break;
        if (!NextExpanded(t, 0, false)) {
            PopFrame();
            break;
        }
        append(t);
    }
    if (text.empty())
        return;
    // The pushed text is read after this function has returned, so it cannot stay in the local
    // string.
    char *copy = static_cast<char *>(Mem_GlobalAlloc(static_cast<std::uint32_t>(text.size() + 1)));
    if (!copy) {
        CPreprocessor_InternalError(1, nullptr, __FILE__, "lexer_push_string", __LINE__);
        return;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    lexer_push_string(kAsmTextName, copy, static_cast<std::uint32_t>(text.size()), true, &use);
}

}  // namespace

// Delivers the next token with macros expanded. With `asmText` an expansion that concerns inline
// assembler is turned back into text and read again through the scanner.
std::int16_t lexer_macro_next_token(LexToken *token, bool asmText)
{
    for (;;) {
        // Straight from the source while no expansion is being read: a
        // token that names no macro goes out as the scanner gave it.
        if (gFrames.empty() && gAhead.empty()) {
            std::int16_t code = lexer_read_source_token(token);
            if (code != kLexIdentifier)
                return code;
            NameNode *name = token->name;
            if (!name) {
                gNameText.assign(token->text, token->length);
                name = NameTable_GetName(gNameText.c_str());
            }
            MacroRecord *m = lexer_macro_lookup(name);
            if (!m || IsAsmText(token->pos)) {
                // The name found here is passed on, which spares the caller a second lookup.
                token->name = name;
                return code;
            }
            MacroToken first = FromLex(*token);
            first.name = name;
            // Handed to NextExpanded by way of gAhead, so that a first name and one met during
            // rescanning take the same path.
            gAhead.push_back(std::move(first));
        }
        bool outermost = gFrames.empty();
        MacroToken t;
        NextExpanded(t, -1, false);
        // Only an expansion opened by this call is turned into text. gAhead must be empty, because
        // its tokens are read before the scanner's and would otherwise come ahead of the pushed
        // text.
        if (asmText && outermost && !gFrames.empty() && gAhead.empty() && (AsmMode || ExpansionHoldsAsm(t))) {
            RescanAsAsmText(std::move(t));
            continue;
        }
        *token = ToLex(t);
        return t.code;
    }
}

// Replaces the tokens of a line by their expansion, without line ends. With `inIf` the operand of
// `defined` stays as written.
void lexer_expand_line(std::vector<MacroToken> &tokens, bool inIf)
{
    std::vector<MacroToken> out;
    PreExpand(tokens, out, inIf);
    tokens.swap(out);
}

void lexer_macro_init()
{
    gNesting = 0;
    ForgetKeptText();
    lexer_clear_macro_table();
    gFrames.clear();
    gSpareLists.clear();
    gAhead.clear();
}

void lexer_macro_term()
{
    gFrames.clear();
    gSpareLists.clear();
    gAhead.clear();
    lexer_clear_macro_table();
    ForgetKeptText();
}

const char *lexer_macro_keep_text(const char *text, std::size_t length)
{
    std::size_t need = length + 1;
    // Text that does not fit starts a new block, and the rest of the old one stays unused. A text
    // of 20000 bytes needs 20001, more than the usual 16384, and gets a block of exactly that
    // size.
    if (need > gKept.left) {
        std::size_t size = need > kKeptBlockSize ? need : kKeptBlockSize;
        gKept.blocks.push_back(std::make_unique<char[]>(size));
        gKept.next = gKept.blocks.back().get();
        gKept.left = size;
    }
    char *copy = gKept.next;
    // Copied by length and then terminated, so the source text need not end with a zero.
    std::memcpy(copy, text, length);
    copy[length] = 0;
    gKept.next += need;
    gKept.left -= need;
    gKept.total += need;
    return copy;
}

std::size_t lexer_macro_kept_text_size() { return gKept.total; }

// Used by the builtin expanders and the directive code to turn a scanner
// token into the expander's form.
MacroToken lexer_macro_token(const LexToken &t) { return FromLex(t); }
LexToken lexer_lex_token(const MacroToken &t) { return ToLex(t); }
