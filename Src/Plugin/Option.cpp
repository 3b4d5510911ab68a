/*
 * Matches command-line words against option tables and carries the options out. Options_Init,
 * Options_AddList and Options_FinishLists, in that order, build the global list and its name
 * index. Options_Parse opens a list, Options_DoParse walks the tokens and Option_Handle deals with
 * one option, calling Options_Parse again for its keywords. Open lists and options sit on a
 * context stack from which messages and the text passed on to the linker are built. The flags
 * handed down decide whether an option is executed or merely parsed over, and curopt holds the
 * word in work throughout.
 */
#include "Src/Plugin/Option.h"
#include "Src/OSLib/Assert.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Src/Library/ParserHelpers.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Plugin/Arguments.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"

// Shared by the parser and its handlers. An empty string has a meaning of its own: Option_Handle
// then puts no option on the context stack.
char curopt[kOptionNameSize];
// Counts the plain words passed over in the first pass; Options_Init resets it.
int skippedPlainWords = 0;

namespace {

constexpr const char *kModule = "Src/Plugin/Option";

[[noreturn]] void assertFailed(int line, const char *function, const char *text)
{
    OS_AssertFailed((std::string(kModule) + ".cpp").c_str(), line, function, text);
}

#define OPTION_ASSERT(cond, function, text)                                                                            \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            assertFailed(__LINE__, (function), (text));                                                                \
    } while (0)

constexpr int kMaxLists = 32;
// Three levels of list and option take six entries and an argument a seventh, so the deepest
// command line still fits.
constexpr int kMaxDepth = 8;
constexpr int kTextSize = 8192;

// Borrowed pointers: the registered lists and their options have to stay in place as long as the
// parser is in use.
OptionList *lists[kMaxLists];
int listCount = 0;

std::vector<Option *> collected;  // every option of every registered list
std::vector<Option *> globalOptions;
OptionList globalList = {nullptr, OL_LINKER, nullptr};

// The global list holds every option of every tool list and is searched for
// each word of the command line, so its names are indexed once the lists are
// complete: the index names the positions that may match a word, and the
// search then decides among them in list order exactly as the scan would.
struct NameIndex {
    Option **options = nullptr;  // the array the index was built for
    // Lower-cased alternatives of the exact names -> positions, ascending.
    std::unordered_map<std::string, std::vector<int>> exact;
    // Prefix options by the lower-cased first character of their first name;
    // slot 0 holds those whose first name is empty.
    std::vector<int> prefixes[256];
    std::vector<int> found;        // scratch of one search
    std::vector<int> prefixFound;  // scratch of one search
};
NameIndex globalIndex;

// Entries own their names. A popped entry keeps its name until the slot is used again, which lets
// Option_Handle read the name after popping.
OptionStackEntry oStack[kMaxDepth];
int oStackPtr = 0;

bool compilerTool() { return Parser_IsCompilerTool(); }

// Goes through all slots, not just those below oStackPtr, because popped entries still hold their
// names.
void clearStack()
{
    for (auto &entry : oStack) {
        xfree(entry.name);
        entry = {};
    }
    oStackPtr = 0;
}

// ---- messages ---------------------------------------------------------------

void sendV(void (*report)(const char *, va_list), const char *format, ...)
{
    // Turns an ordinary argument list into the va_list that the report functions take.
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
}

// With `always` the option text is added in any case, otherwise only when at least a list and an
// option are open.
void reportInContext(bool error, bool always, int msg, va_list args)
{
    char format[256];
    CLPGetString(msg, format);
    char body[1024];
    std::vsnprintf(body, sizeof body, format, args);
    std::string text = body;
    if (always || oStackPtr >= 2) {
        char path[kTextSize];
        // Mode 0 leaves the stack entries unmarked, so a message does not disturb what is still to
        // be passed to the linker.
        Args_OptionText(path, sizeof path, 0);
        text += "\nwhile parsing option '";
        text += path;
        text += "'";
    }
    // The finished text goes through "%s", since it contains user input that may hold percent
    // signs.
    sendV(error ? CLPReportErrorV : CLPWarningV, "%s", text.c_str());
}

// Reports an error of `option` after its entry left the stack.
void reportForOption(Option *option, const char *name, int msg, ...)
{
    // The option is pushed again for the length of the message, so that its name appears in the
    // context. That requires a list on top of the stack; otherwise the message goes out with the
    // context as it is.
    bool push = option && name && *name && oStackPtr > 0 && (oStack[oStackPtr - 1].flags & OSTACK_LIST);
    if (push)
        Args_Push(OSTACK_OPTION, option, name);
    va_list args;
    va_start(args, msg);
    reportInContext(true, false, msg, args);
    va_end(args);
    if (push)
        Args_Pop(OSTACK_OPTION);
}

// ---- the token stream as the parser sees it ---------------------------------

ArgToken *peekNext()
{
    // Steps forward and back, so the current token is the same afterwards.
    ArgToken *next = Tok_Advance();
    Tok_Back();
    return next;
}

// Level n separates the items of a list at level n, and level n - 1 ends that list. At level 1 a
// comma counts only before an option, as in "-a,-b". That check looks at the token after the
// current one, so `tok` has to be the current token.
bool isTerminator(int level, ArgToken *tok)
{
    switch (level) {
    case 0: return tok->kind == TOK_END_OF_LINE;
    case 1:
        if (tok->kind == TOK_END_OF_ARG)
            return true;
        if (tok->kind == TOK_COMMA) {
            ArgToken *next = peekNext();
            return next && next->kind == TOK_OPTION;
        }
        return false;
    case 2: return tok->kind == TOK_COMMA;
    case 3: return tok->kind == TOK_EQUALS;
    default: return false;
    }
}

size_t firstNameLength(const char *names) { return std::strcspn(names, "|"); }

void setText(ArgToken *tok, const char *text)
{
    // Copied before the old text is released, so `text` may point into the token's own string.
    char *copy = xstrdup(text);
    xfree(tok->text);
    tok->text = copy;
}

// The exact names of `o`: a prefix option's names after its first one.
const char *exactNames(const Option *o)
{
    // For a prefix option "I|include" gives "include" and "D" alone gives null; a second bar
    // directly after the first is skipped. Options without the prefix flag give all their names,
    // which may be the empty string of a default option.
    const char *exact = o->names;
    if (o->flags & OF_PREFIX) {
        const char *bar = std::strchr(o->names, '|');
        exact = bar ? bar + 1 : nullptr;
        if (exact && *exact == '|')
            ++exact;
        if (exact && !*exact)
            exact = nullptr;
    }
    return exact;
}

// The lower-cased text of `word` up to its end or first bar, the part a name
// is matched against.
std::string lowerKey(const char *word, size_t length)
{
    std::string key;
    for (size_t i = 0; i < length && word[i] && word[i] != '|'; ++i)
        key += CharToLower(word[i]);
    return key;
}

// Positions are added in rising order, so every vector is already sorted. A null array leaves an
// empty index with a null `options`, which makes Options_Find scan instead.
void buildIndex(NameIndex &index, Option **options)
{
    index.options = options;
    index.exact.clear();
    for (auto &bucket : index.prefixes)
        bucket.clear();
    for (int i = 0; options && options[i]; ++i) {
        const Option *o = options[i];
        if (o->flags & OF_PREFIX) {
            // A prefix option with an empty first name has no first character to be filed under,
            // so slot 0 is looked at for every word.
            char first = *o->names == '|' ? 0 : CharToLower(*o->names);
            index.prefixes[static_cast<unsigned char>(first)].push_back(i);
        }
        const char *exact = exactNames(o);
        if (!exact)
            continue;
        // The nameless default option is filed under the empty key, where a search for "" finds
        // it.
        if (!*exact) {
            index.exact[std::string()].push_back(i);
            continue;
        }
        for (const char *alt = exact; alt;) {
            const char *bar = std::strchr(alt, '|');
            size_t length = bar ? static_cast<size_t>(bar - alt) : std::strlen(alt);
            if (length) {
                std::vector<int> &positions = index.exact[lowerKey(alt, length)];
                // Two names that differ only in case, such as "Foo|foo", give the same key and
                // would otherwise enter the position twice.
                if (positions.empty() || positions.back() != i)
                    positions.push_back(i);
            }
            alt = bar ? bar + 1 : nullptr;
        }
    }
}

// The search of Options_Find over an indexed list: the same answer, with the
// scan limited to the positions whose names can match `word` at all.
Option *findIndexed(NameIndex &index, const char *word, uint32_t *negation, bool *prefix)
{
    Option **options = index.options;
    size_t wordLength = std::strlen(word);
    std::vector<int> &found = index.found;
    found.clear();
    // Keys are lower-cased, so this may gather too much, a cased option in the wrong case for
    // instance. OptionName_Matches makes the decision below.
    auto gather = [&](const char *text, size_t length) {
        auto it = index.exact.find(lowerKey(text, length));
        if (it != index.exact.end())
            found.insert(found.end(), it->second.begin(), it->second.end());
    };
    // The word itself, and the stems the negation forms take off it.
    gather(word, wordLength);
    // The stems are gathered whether or not an option allows that negation. "noopt-" looks up
    // "noopt-", "opt-" and "noopt"; the flags are checked later.
    bool no = wordLength > 2 && CharToLower(word[0]) == 'n' && CharToLower(word[1]) == 'o';
    if (no)
        gather(word + 2, wordLength - 2);
    if (wordLength > 1 && word[wordLength - 1] == '-')
        gather(word, wordLength - 1);
    if (no && wordLength > 3 && word[2] == '-')
        gather(word + 3, wordLength - 3);
    // One option can turn up under several keys. Sorting brings back list order, and removing
    // duplicates keeps each position once.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());

    std::vector<int> &prefixFound = index.prefixFound;
    prefixFound.clear();
    // An empty word asks for the default option and is not matched against prefixes.
    if (*word) {
        for (unsigned char slot : {static_cast<unsigned char>(0), static_cast<unsigned char>(CharToLower(*word))}) {
            for (int i : index.prefixes[slot]) {
                const Option *o = options[i];
                if (MatchOptionName(o->names, word, o->flags & OF_CASED, true))
                    prefixFound.push_back(i);
            }
        }
        std::sort(prefixFound.begin(), prefixFound.end());
    }

    Option *candidate = nullptr;
    *negation = 0;
    *prefix = false;
    size_t next = 0;
    for (int i : found) {
        // Brings the candidate to what a scan would hold on reaching position i: the last prefix
        // match before it. The comparison is strict because a scan tests an option's exact names
        // before its prefix.
        while (next < prefixFound.size() && prefixFound[next] < i)
            candidate = options[prefixFound[next++]];
        Option *o = options[i];
        uint32_t neg = 0;
        if (OptionName_Matches(exactNames(o), word, o->flags, &neg)) {
            // Keeps case apart for one-letter words. If an earlier prefix option matched "L", a
            // caseless option named "l" is passed over, because 'l' differs from 'L', and the
            // prefix option wins.
            bool passOver = candidate && o->names[0] != word[0] && wordLength <= 1;
            if (!passOver) {
                *negation = neg;
                return o;
            }
        }
    }
    // No exact match was accepted, so the scan would have run to the end and kept the last prefix
    // match.
    if (!prefixFound.empty())
        candidate = options[prefixFound.back()];
    if (candidate)
        *prefix = true;
    return candidate;
}

}  // namespace

// ---- registration -----------------------------------------------------------

void Options_Init()
{
    listCount = 0;
    collected.clear();
    // A single null pointer makes the global list valid and empty until the lists are complete.
    globalOptions.assign(1, nullptr);
    globalList = {nullptr, compilerTool() ? OL_COMPILER : OL_LINKER, globalOptions.data()};
    // Drops the old array's address, so that no search uses positions from an earlier set of
    // lists.
    buildIndex(globalIndex, nullptr);
    clearStack();
    skippedPlainWords = 0;
}

// Collects the options but does not make them searchable in the global list; Options_FinishLists
// has to run after the last list.
void Options_AddList(OptionList *list)
{
    if (listCount >= kMaxLists)
        CLPFatalError("Too many option lists defined!");
    lists[listCount++] = list;
    if (collected.size() == collected.capacity())
        collected.reserve(collected.size() + 32);
    for (Option **o = list->options; o && *o; ++o)
        collected.push_back(*o);
}

void Options_FinishLists()
{
    // Prefix and cased options go first, the others after them, with registration order kept
    // within both groups. Of a, B (cased), c, D (prefix) the result is B, D, a, c, so the more
    // specific names are tried before the caseless ones.
    globalOptions.clear();
    for (Option *o : collected)
        if (o->flags & (OF_PREFIX | OF_CASED))
            globalOptions.push_back(o);
    for (Option *o : collected)
        if (!(o->flags & (OF_PREFIX | OF_CASED)))
            globalOptions.push_back(o);
    globalOptions.push_back(nullptr);
    globalList.options = globalOptions.data();
    // Comes last: the index compares array addresses and stores positions, and both change when
    // the array is refilled.
    buildIndex(globalIndex, globalList.options);
}

OptionList *Options_GetGlobalList() { return &globalList; }

int Options_ListCount() { return listCount; }

OptionList *Options_ListAt(int index) { return index >= 0 && index < listCount ? lists[index] : nullptr; }

// ---- matching ---------------------------------------------------------------

int OptionName_Matches(const char *names, const char *word, uint32_t flags, uint32_t *out)
{
    *out = 0;
    // Empty names match the empty word and nothing else.
    if (!*names)
        return !*word;
    bool cased = flags & OF_CASED;
    size_t wordLength = std::strlen(word);
    for (const char *alt = names; alt;) {
        if (*alt && *alt != '|') {
            // The plain match is tried before the negated forms, so an option that is itself named
            // "nowrap" is not taken for a negated "wrap".
            if (MatchOptionName(alt, word, cased, false))
                return 1;
            // The length check asks for at least one character after "no". The forms are "noopt",
            // "opt-" and "no-opt", each accepted only with its flag, and `out` receives the flag
            // of the form that matched.
            if ((flags & OF_NEG_NO) && wordLength > 2 && CharToLower(word[0]) == 'n' && CharToLower(word[1]) == 'o' &&
                MatchOptionName(alt, word + 2, cased, false)) {
                *out = OF_NEG_NO;
                return 1;
            }
            if ((flags & OF_NEG_DASH) && wordLength > 1 && word[wordLength - 1] == '-') {
                std::string stem(word, wordLength - 1);
                if (MatchOptionName(alt, stem.c_str(), cased, false)) {
                    *out = OF_NEG_DASH;
                    return 1;
                }
            }
            if ((flags & OF_NEG_NODASH) && wordLength > 3 && CharToLower(word[0]) == 'n' &&
                CharToLower(word[1]) == 'o' && word[2] == '-' && MatchOptionName(alt, word + 3, cased, false)) {
                *out = OF_NEG_NODASH;
                return 1;
            }
        }
        const char *bar = std::strchr(alt, '|');
        alt = bar ? bar + 1 : nullptr;
    }
    return 0;
}

Option *Options_Find(OptionList *list, const char *word, uint32_t *negation, bool *prefix)
{
    // The index serves the global list as long as it was built for the current array; keyword
    // lists and an unfinished global list are scanned below.
    if (list == &globalList && globalIndex.options && globalIndex.options == list->options)
        return findIndexed(globalIndex, word, negation, prefix);
    Option *candidate = nullptr;
    *negation = 0;
    *prefix = false;
    // The first exact match in list order ends the search. Prefix matches only replace the
    // candidate, so without an exact match the last one is answered. Searching for "" finds the
    // default option, whose names are empty.
    for (Option **p = list->options; p && *p; ++p) {
        Option *o = *p;
        const char *exact = exactNames(o);
        uint32_t neg = 0;
        if (exact && OptionName_Matches(exact, word, o->flags, &neg)) {
            bool passOver = candidate && o->names[0] != word[0] && std::strlen(word) <= 1;
            if (!passOver) {
                *negation = neg;
                return o;
            }
        }
        if ((o->flags & OF_PREFIX) && *word && MatchOptionName(o->names, word, o->flags & OF_CASED, true))
            candidate = o;
    }
    if (candidate)
        *prefix = true;
    return candidate;
}

void OptionList_Describe(char *buffer, size_t size, OptionList *list, int flags)
{
    std::vector<std::string> items;
    for (Option **p = list->options; p && *p; ++p) {
        Option *o = *p;
        // Substituted options are left out of the proposals, and deprecated and secret ones too
        // unless the help flags ask for them.
        if (o->flags & OF_SUBSTITUTED)
            continue;
        if ((o->flags & OF_DEPRECATED) && !(parseopts.helpFlags & HELP_DEPRECATED))
            continue;
        if ((o->flags & OF_SECRET) && !(parseopts.helpFlags & HELP_SECRET))
            continue;
        if (!o->names[0])
            continue;
        int format = (flags & OFLAGS_SUBLIST) ? 0 : OPTNAMES_OPTION_CHAR;
        if (o->flags & OF_NEG_NO)
            format |= OPTNAMES_NEG_NO;
        if (o->flags & OF_NEG_DASH)
            format |= OPTNAMES_NEG_DASH;
        if (o->flags & OF_NEG_NODASH)
            format |= OPTNAMES_NEG_NODASH;
        char name[1024];
        FormatOptionNames(o->names, name, sizeof name, format);
        std::string item = name;
        if (o->flags & OF_SUBLIST)
            item += " ...";
        items.push_back(item);
    }
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // Joins as "a, or b" for two names and "a, b, or c" for three.
        if (i > 0)
            text += ", ";
        if (items.size() >= 2 && i == items.size() - 1)
            text += "or ";
        text += items[i];
    }
    if (!size)
        return;
    // The text is cut to fit and always terminated; a size of 0 writes nothing.
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// ---- the option context stack -------------------------------------------------

void Args_Push(uint16_t flags, void *item, const char *name)
{
    OPTION_ASSERT(oStackPtr < kMaxDepth, "Args_Push", "oStackPtr<8");
    // Lists and options have to alternate: an option goes on a list, while a list or an argument
    // goes on an option. Args_OptionText counts levels from this order. The bottom entry may be of
    // any kind.
    if (oStackPtr > 0) {
        uint16_t prev = (flags & OSTACK_OPTION) ? OSTACK_LIST : OSTACK_OPTION;
        OPTION_ASSERT(oStack[oStackPtr - 1].flags & prev, "Args_Push", "(oStack[oStackPtr-1].flags & prev)");
    }
    OptionStackEntry &entry = oStack[oStackPtr++];
    // Frees the name that a popped entry left in this slot. The item is stored as a borrowed
    // pointer, the name as a copy.
    xfree(entry.name);
    entry.item = item;
    entry.name = name ? xstrdup(name) : nullptr;
    entry.flags = flags;
}

// The entry stays readable, name included, until the next push at this depth. Popping a different
// kind than was pushed is caught by the assertion.
OptionStackEntry *Args_Pop(uint16_t flags)
{
    OPTION_ASSERT(oStackPtr > 0, "Args_Pop", "oStackPtr>0");
    --oStackPtr;
    OPTION_ASSERT(oStack[oStackPtr].flags & flags, "Args_Pop", "(oStack[oStackPtr].flags & flags)");
    return &oStack[oStackPtr];
}

int Args_Depth() { return oStackPtr; }

OptionStackEntry *Args_Top() { return oStackPtr > 0 ? &oStack[oStackPtr - 1] : nullptr; }

// Writes the open options from the outermost inwards. For a message (mode 0) the whole path is
// written, such as "-opt speed". With OSTACK_WRITTEN only entries not yet passed on are written,
// and they are marked as they go. The first call for that path gives "-opt", a line break and
// "speed"; when a second keyword "inline" follows, the next call gives ",inline".
void Args_OptionText(char *buffer, size_t size, int mode)
{
    bool linker = mode & OSTACK_WRITTEN;
    char optionChar = argSyntax.optionChars && *argSyntax.optionChars ? argSyntax.optionChars[0] : '-';
    std::string out;
    int level = 0;
    // The latest option at each level, whose flags tell how its next argument or keyword is
    // separated.
    OptionStackEntry *owner[kMaxDepth + 1] = {};
    for (int i = 0; i < oStackPtr; ++i) {
        OptionStackEntry &e = oStack[i];
        if (e.flags & OSTACK_LIST) {
            if (level < kMaxDepth)
                ++level;
            continue;
        }
        bool skip = linker && (e.flags & OSTACK_WRITTEN);
        if (e.flags & OSTACK_OPTION) {
            OptionStackEntry *parent = level >= 2 ? owner[level - 1] : nullptr;
            if (!skip) {
                const char *name = e.name ? e.name : "";
                if (level <= 1) {
                    out += optionChar;
                    out += name;
                } else if (level == 2) {
                    // OSTACK_SEPARATED on the parent records that a first keyword was passed on,
                    // so that further ones are joined to it by a comma.
                    bool first = !linker || !(parent && (parent->flags & OSTACK_SEPARATED));
                    if (first) {
                        // A glued option has its text directly behind the name, so no blank or
                        // line break may come between them.
                        if (!(parent && (parent->flags & OSTACK_GLUED)))
                            out += linker ? '\n' : ' ';
                        if (linker && parent)
                            parent->flags |= OSTACK_SEPARATED;
                    } else {
                        out += linker ? ',' : ' ';
                    }
                    out += name;
                } else {
                    out += '=';
                    out += name;
                }
                if (linker)
                    e.flags |= OSTACK_WRITTEN;
            }
            owner[level] = &e;
        } else if (e.flags & OSTACK_ARGUMENT) {
            if (!skip) {
                OptionStackEntry *opt = owner[level];
                bool first = !linker || !(opt && (opt->flags & OSTACK_SEPARATED));
                if (first) {
                    if (linker && level >= 2) {
                        // A keyword's argument stays in the keyword's word
                        // ("file=out"): as a word of its own the other
                        // tool's parser would find the keyword without it.
                        out += '=';
                    } else if (level <= 2 && !(opt && (opt->flags & OSTACK_GLUED))) {
                        out += linker ? '\n' : ' ';
                    }
                    if (linker && opt)
                        opt->flags |= OSTACK_SEPARATED;
                } else if (!linker) {
                    // Passing an option on writes the separator of a later
                    // argument itself.
                    if (level == 2)
                        out += ',';
                    else if (level >= 3)
                        out += '=';
                }
                // The item of an argument entry has to be a null-terminated string.
                out += static_cast<const char *>(e.item);
                if (linker)
                    e.flags |= OSTACK_WRITTEN;
            }
        }
    }
    if (!size)
        return;
    size_t n = std::min(out.size(), size - 1);
    std::memcpy(buffer, out.data(), n);
    buffer[n] = 0;
}

void Args_AppendOptionText(ArgList *arglist)
{
    std::vector<char> buffer(kTextSize);
    Args_OptionText(buffer.data(), buffer.size(), OSTACK_WRITTEN);
    // Every line break starts a new argument of the other tool.
    const char *p = buffer.data();
    for (;;) {
        const char *nl = std::strchr(p, '\n');
        // A text that starts with a line break has an empty first part. It adds no text, but the
        // end-of-argument token still goes out, so the rest begins a new argument.
        std::string part = nl ? std::string(p, nl) : std::string(p);
        if (!part.empty())
            Arg_ToArgv(arglist, TOK_TEXT, part.c_str());
        if (!nl)
            break;
        Arg_ToArgv(arglist, TOK_END_OF_ARG, nullptr);
        p = nl + 1;
    }
}

// ---- tools ------------------------------------------------------------------

uint32_t Option_CurrentTool() { return compilerTool() ? OF_TOOL_COMPILER : OF_TOOL_LINKER; }

// An option without tool bits belongs to every tool.
bool Option_ForThisTool(const Option *option)
{
    return !(option->flags & OF_TOOL_MASK) || (option->flags & Option_CurrentTool());
}

// Differs from Option_ForThisTool for options without tool bits: they fail here unless the mask is
// 0.
bool Option_ForTool(const Option *option, uint32_t mask) { return mask == 0 || (option->flags & mask); }

// True for options shared between this tool and another; an option meant for another tool alone
// gives false.
bool Option_ForOtherTool(const Option *option)
{
    return Option_ForThisTool(option) && (option->flags & OF_TOOL_MASK & ~Option_CurrentTool());
}

// ---- messages with the option context ---------------------------------------

void CLPReportWarning(int msg, ...)
{
    va_list args;
    va_start(args, msg);
    reportInContext(false, false, msg, args);
    va_end(args);
}

void CLPReportErrorInOption(int msg, ...)
{
    // The option text is added only when an option is open, so the same call also serves words
    // that belong to none.
    va_list args;
    va_start(args, msg);
    reportInContext(true, false, msg, args);
    va_end(args);
}

// Parameter errors carry the option text at any stack depth, unlike CLPReportErrorInOption.
void Param_Error(int msg, ...)
{
    va_list args;
    va_start(args, msg);
    reportInContext(true, true, msg, args);
    va_end(args);
}

void Param_Warning(int msg, ...)
{
    va_list args;
    va_start(args, msg);
    reportInContext(false, true, msg, args);
    va_end(args);
}

// ---- parsing ----------------------------------------------------------------

int Options_Parse(OptionList *list, int flags)
{
    // Marks count within one parse of a list, so repeated and conflicting keywords are judged anew
    // each time the list is opened.
    for (Option **p = list->options; p && *p; ++p)
        (*p)->flags &= ~(OF_SEEN | OF_SCRATCH);
    Args_Push(OSTACK_LIST, list, nullptr);
    int result;
    if (flags & OFLAGS_SUBLIST) {
        // Keywords are read into curopt as well, so the word of the enclosing option is kept and
        // put back afterwards.
        std::string saved = curopt;
        result = Options_DoParse(list, flags);
        std::snprintf(curopt, sizeof curopt, "%s", saved.c_str());
    } else {
        result = Options_DoParse(list, flags);
        // Closes the argument being built for the linker, so that later text starts a new one.
        if (compilerTool())
            Arg_ToArgv(&linkargs, TOK_END_OF_ARG, nullptr);
    }
    Args_Pop(OSTACK_LIST);
    return result;
}

// Reads one list at level 1 (options), 2 (keywords) or 3 (keywords after '='). Each turn
// classifies the current token, handles one item, checks what follows it and then either steps
// over a separator or returns with the enclosing list's terminator still current. Answers 0 after
// a reported error and 1 otherwise, which includes finding nothing that belongs to this list.
int Options_DoParse(OptionList *list, int flags)
{
    const int level = (flags & OFLAGS_SUBLIST) ? ((flags & OFLAGS_THIRD_LEVEL) ? 3 : 2) : 1;
    const bool firstPass = flags & OFLAGS_FIRST_PASS;
    bool optional = flags & OFLAGS_OPTIONAL;
    bool firstStep = true;
    Option *lastOption = nullptr;
    std::string lastName;

    for (;;) {
        bool handled = false, stop = false, failed = false;
        // The token that was given the rest of a prefix option's word, to check later whether a
        // parameter took it.
        ArgToken *glued = nullptr;
        ArgToken *tok = Tok_Current();
        if (!tok)
            return 1;

        enum { NOTHING, WORD, PLAIN, MISSING } start = NOTHING;
        if (level == 1) {
            if (tok->kind == TOK_OPTION)
                start = WORD;
            else if (tok->kind == TOK_TEXT)
                start = PLAIN;
        } else if (level == 2 && tok->kind == TOK_TEXT &&
                   ((tok->text && tok->text[0]) || (list->flags & OL_VARIABLE))) {
            start = WORD;
        } else if (level == 3 && tok->kind == TOK_EQUALS && peekNext() && peekNext()->kind == TOK_TEXT) {
            // An '=' was written, so a keyword has to follow: the list is no longer optional, and
            // an unknown word is reported.
            tok = Tok_Advance();
            optional = false;
            start = WORD;
        } else if (isTerminator(0, tok) || isTerminator(1, tok) || (level == 3 && isTerminator(2, tok))) {
            start = MISSING;
        }

        if (start == WORD) {
            Tok_CopyText(tok, curopt, kOptionNameSize, false);
            uint32_t negation = 0;
            bool prefix = false;
            // An empty word is not looked up, because "" would find the default option.
            Option *option = curopt[0] ? Options_Find(list, curopt, &negation, &prefix) : nullptr;
            if (option) {
                ArgToken *slot = tok;
                // At level 1 the option token may be followed by a text token. An ordinary option
                // steps over it; a prefix option stays on it, since it is about to receive the
                // rest of the word.
                if (level == 1) {
                    slot = Tok_Advance();
                    if (!prefix && slot && slot->kind == TOK_TEXT)
                        Tok_Advance();
                } else if (!prefix) {
                    Tok_Advance();
                }
                if (prefix) {
                    // With the names "I|include" the word "Isrc" is cut after one character:
                    // curopt becomes "I" and the token's text "src", which the parameters then
                    // read like a separate argument.
                    size_t cut = firstNameLength(option->names);
                    std::string rest = curopt + cut;
                    curopt[cut] = 0;
                    if (slot && slot->kind == TOK_TEXT) {
                        setText(slot, rest.c_str());
                        glued = slot;
                    }
                    if (rest.empty()) {
                        reportForOption(option, curopt, 34);
                        return 0;
                    }
                }
                // The negation of an enclosing option is not inherited, and a prefix match is not
                // negated.
                int handleFlags = (flags & ~OFLAGS_NEGATED) | ((negation && !prefix) ? OFLAGS_NEGATED : 0);
                if (!Option_Handle(option, handleFlags))
                    failed = stop = true;
                handled = true;
                lastOption = option;
                // Copied, because curopt is overwritten by the next word while a message may still
                // need the name.
                lastName = curopt;
            } else if (list->flags & OL_VARIABLE) {
                uint32_t n;
                bool p;
                Option *fallback = Options_Find(list, "", &n, &p);
                if (!fallback)
                    CLPFatalError("Missing default for variable list");
                // The word names the entry (its handler reads it as the
                // option's name); an "=" part is the entry's argument.
                Tok_Advance();
                if (!Option_Handle(fallback, flags & ~OFLAGS_NEGATED))
                    failed = stop = true;
                handled = true;
                lastOption = fallback;
                lastName = curopt;
            } else if (level == 1) {
                // At the top level an unknown word is an error; below it the kind of list decides.
                CLPReportErrorInOption(19, curopt);
                failed = stop = true;
            } else if (optional && firstStep) {
                // The word is left unread: it is not a keyword, so the optional list counts as
                // absent and the word belongs to whatever follows.
                return 1;
            } else {
                char keywords[1024];
                OptionList_Describe(keywords, sizeof keywords, list, flags);
                // A list that takes several keywords skips an unknown one with a warning. The
                // first pass keeps quiet so that the warning does not come out twice.
                if (list->flags & OL_LIST_OF) {
                    if (!firstPass)
                        CLPReportWarning(20, curopt, keywords);
                    Tok_Advance();
                    handled = true;
                } else {
                    CLPReportErrorInOption(20, curopt, keywords);
                    failed = stop = true;
                }
            }
        } else if (start == PLAIN) {
            uint32_t n;
            bool p;
            // Plain words such as file names go to the list's default option. Without one, warning
            // 33 is given and the rest is skipped, but the parse still succeeds.
            Option *fallback = Options_Find(list, "", &n, &p);
            Tok_CopyText(tok, curopt, kOptionNameSize, false);
            if (!fallback) {
                CLPReportWarning(33, curopt);
                stop = true;
            } else if (firstPass) {
                // The word is counted and left for the pass in which ordinary options are
                // executed.
                Tok_Advance();
                ++skippedPlainWords;
                handled = true;
            } else {
                if (!Option_Handle(fallback, flags & ~OFLAGS_NEGATED))
                    failed = stop = true;
                // Makes sure of progress when the handler did not consume the word; otherwise the
                // loop would see the same token again.
                if (Tok_Current() == tok)
                    Tok_Advance();
                handled = true;
                lastOption = fallback;
                lastName = curopt;
            }
        } else if (start == MISSING) {
            uint32_t n;
            bool p;
            // A terminator stands where an item was expected. In a variable list the default
            // option stands for arbitrary words, so it cannot fill in for a missing one.
            Option *fallback = (list->flags & OL_VARIABLE) ? nullptr : Options_Find(list, "", &n, &p);
            if (fallback) {
                // Empty on purpose, so that Option_Handle opens no stack entry for an option that
                // was not written.
                curopt[0] = 0;
                if (!Option_Handle(fallback, flags & ~OFLAGS_NEGATED))
                    failed = stop = true;
                handled = true;
            } else if (optional) {
                return 1;
            } else {
                CLPReportErrorInOption(34);
                failed = stop = true;
            }
        }

        if (!failed && !stop && handled) {
            tok = Tok_Current();
            // The terminator stays current, because the enclosing list needs it for its own check.
            if (tok && isTerminator(level - 1, tok))
                return 1;
            // A separator of a deeper level here means an argument the option did not take:
            // "-opt,speed" ends in error 36 naming "speed" if nothing consumed it. "-a,-b" is
            // allowed, since that comma separates options.
            if (tok && level < 3 && (isTerminator(level + 1, tok) || (level == 1 && tok->kind == TOK_EQUALS))) {
                ArgToken *next = peekNext();
                bool allowed = level == 1 && tok->kind == TOK_COMMA && next && next->kind == TOK_OPTION;
                if (!allowed) {
                    if (next && next->kind == TOK_TEXT)
                        reportForOption(lastOption, lastName.c_str(), 36, next->text);
                    else
                        reportForOption(lastOption, lastName.c_str(), 35, Tok_Describe(tok));
                    failed = stop = true;
                }
            }
            // No parameter took the rest of the prefix word. Text left in it is an error; an
            // emptied token is stepped over.
            if (!failed && glued && Tok_Current() == glued) {
                if (glued->text && glued->text[0]) {
                    reportForOption(lastOption, lastName.c_str(), 36, glued->text);
                    failed = stop = true;
                } else {
                    Tok_Advance();
                }
            }
        }

        if (failed || stop) {
            // Skips to a point where an enclosing list can go on, leaving that terminator current.
            // At level 1 this is the end of the line, at level 2 also the end of the argument, at
            // level 3 also a comma. The assertion relies on the token stream closing with an
            // end-of-line token.
            for (;;) {
                tok = Tok_Current();
                OPTION_ASSERT(tok, "Options_DoParse", "tok");
                bool ends = false;
                for (int k = 0; k < level && !ends; ++k)
                    ends = isTerminator(k, tok);
                if (ends)
                    break;
                Tok_Advance();
            }
            return failed ? 0 : 1;
        }

        // The token belongs to none of the cases above, so it is left to the caller.
        if (!handled)
            return 1;
        firstStep = false;
        tok = Tok_Current();
        if (!tok)
            return 1;
        if (isTerminator(level, tok)) {
            Tok_Advance();
            continue;
        }
        // Options and plain words may follow one another without a separator token.
        if (level == 1 && (tok->kind == TOK_OPTION || tok->kind == TOK_TEXT))
            continue;
        // A further text token continues the keyword list, unless it is the last one before the
        // end of the argument; then it is left to the caller.
        if (level == 2 && tok->kind == TOK_TEXT) {
            ArgToken *next = peekNext();
            if (!next || next->kind != TOK_END_OF_ARG)
                continue;
        }
        return 1;
    }
}

// Runs one option whose name has been read: stack entry, notices, passing on to the linker,
// parameters, keywords. Parameters and keywords are parsed even when the option is not to be
// executed, because their tokens have to be consumed either way.
int Option_Handle(Option *option, int flags)
{
    const bool nested = flags & OFLAGS_SUBLIST;
    // Global options are executed in the first pass and all others outside it. A mismatch sets the
    // not-executed flag, which keeps an option from taking effect in both passes.
    const bool passMatches = ((option->flags & OF_GLOBAL) != 0) == ((flags & OFLAGS_FIRST_PASS) != 0);
    const bool parentExecuted = !(flags & OFLAGS_PARENT_NOT_EXECUTED);
    int argFlags = (nested ? PARAMPARSEFLAGS_NESTED : 0) | ((flags & OFLAGS_NEGATED) ? PARAMPARSEFLAGS_NEGATED : 0) |
                   ((passMatches && parentExecuted) ? 0 : PARAMPARSEFLAGS_NOT_EXECUTED);

    bool pushed = false;
    if (curopt[0]) {
        uint16_t entryFlags = OSTACK_OPTION;
        // Tells Args_OptionText to write the parameter directly behind the name.
        if ((option->flags & OF_PREFIX) && MatchOptionName(option->names, curopt, option->flags & OF_CASED, true))
            entryFlags |= OSTACK_GLUED;
        Args_Push(entryFlags, option, curopt);
        pushed = true;
    }

    if (passMatches) {
        if (parentExecuted) {
            // A repeated option draws a warning but is still carried out.
            if ((option->flags & OF_SEEN) && (option->flags & OF_ONCE)) {
                CLPReportWarning(30);
            } else if ((option->flags & OF_CONFLICTS) && option->conflicts) {
                // Names the first conflicting option already seen and clears its mark, so a third
                // member of the group is compared with this option and not with the one it
                // displaced.
                for (Option **p = option->conflicts->options; p && *p; ++p) {
                    Option *other = *p;
                    if (other == option || !(other->flags & OF_SEEN))
                        continue;
                    other->flags &= ~OF_SEEN;
                    char others[1024];
                    OptionList_Describe(others, sizeof others, option->conflicts, flags);
                    if (option->conflicts->header)
                        CLPReportWarning(32, other->names, others, option->conflicts->header);
                    else
                        CLPReportWarning(31, other->names, others);
                    break;
                }
            }
        }

        // The compiler passes on what the linker needs, in the matching pass only, so it goes out
        // once. This happens even under a parent that is not executed, as with the keywords of a
        // linker-only option.
        if (compilerTool() && (option->flags & (OF_TOOL_LINKER | OF_TOOL_DISASSEMBLER))) {
            argFlags |= PARAMPARSEFLAGS_TO_LINKER;
            // Parsed and passed on, but without effect in the compiler itself.
            if (!(option->flags & OF_TOOL_COMPILER))
                argFlags |= PARAMPARSEFLAGS_NOT_EXECUTED;
            if (!nested)
                Arg_ToArgv(&linkargs, TOK_END_OF_ARG, nullptr);
            Args_AppendOptionText(&linkargs);
        }

        // Notices are given by the tool that executes the option; for an option merely passed on
        // they are left out here.
        if (!(argFlags & PARAMPARSEFLAGS_NOT_EXECUTED)) {
            const char *help = option->help;
            // The error is reported, but the result stays 1, so parsing goes on and can find
            // further errors.
            if (option->flags & OF_OBSOLETE) {
                if (help)
                    CLPReportErrorInOption(22, help);
                else
                    CLPReportErrorInOption(21);
                argFlags |= PARAMPARSEFLAGS_NOT_EXECUTED;
            } else if (option->flags & OF_IGNORED) {
                // The general "ignored" warning is left out when one of the more specific warnings
                // below will be given.
                if (!(option->flags & (OF_WARN | OF_MEANINGLESS))) {
                    if (help)
                        CLPReportWarning(27, help);
                    else
                        CLPReportWarning(26);
                }
                argFlags |= PARAMPARSEFLAGS_NOT_EXECUTED;
            } else if (option->flags & OF_SUBSTITUTED) {
                CLPReportWarning(23, curopt, help ? help : "");
            } else if (option->flags & OF_DEPRECATED) {
                if (help)
                    CLPReportWarning(25, help);
                else
                    CLPReportWarning(24);
            }
            if (option->flags & OF_WARN)
                CLPReportWarning(28, help ? help : "");
            if (option->flags & OF_MEANINGLESS)
                CLPReportWarning(29);
        }

        // Only the option itself is marked: marking its conflict partners too
        // would make a later partner name one that was never given.
        option->flags |= OF_SEEN;
    }

    int result = 1;
    if (option->param) {
        // Tells the parameter parser that keywords follow the parameters.
        int paramFlags = argFlags | ((option->flags & OF_SUBLIST) ? PARAMPARSEFLAGS_KEYWORDS : 0);
        if (!Params_Parse(option->param, paramFlags))
            result = 0;
    } else if (!nested) {
        // '-opt=speed'. Inside a keyword list the '=' is left alone: it
        // introduces the keyword's own keywords ('tool=this').
        ArgToken *tok = Tok_Current();
        if (tok && tok->kind == TOK_EQUALS)
            Tok_Advance();
    }

    if (result && (option->flags & OF_SUBLIST) && option->sub) {
        // Whether the keywords may be missing depends on this option alone, so the caller's
        // optional flag is cleared first.
        int subFlags = (flags & ~OFLAGS_OPTIONAL) | OFLAGS_SUBLIST;
        // Handed down, so that no keyword of an option that is not executed takes effect.
        if (argFlags & PARAMPARSEFLAGS_NOT_EXECUTED)
            subFlags |= OFLAGS_PARENT_NOT_EXECUTED;
        if (nested)
            subFlags |= OFLAGS_THIRD_LEVEL;
        if (option->flags & OF_SUBLIST_OPTIONAL)
            subFlags |= OFLAGS_OPTIONAL;
        result = Options_Parse(option->sub, subFlags);
    }

    if (pushed) {
        // Nested parsing may have changed curopt; the popped entry still owns the name and
        // restores it.
        OptionStackEntry *entry = Args_Pop(OSTACK_OPTION);
        std::snprintf(curopt, sizeof curopt, "%s", entry->name ? entry->name : "");
    }
    // Ends the linker argument, so that text of the next option is not appended to this one.
    if (compilerTool() && !nested)
        Arg_ToArgv(&linkargs, TOK_END_OF_ARG, nullptr);
    return result;
}
