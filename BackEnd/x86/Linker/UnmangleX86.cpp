/*
 * Turns decorated C++ symbols into readable declarations by recursive descent. The parse methods
 * share one cursor, passed by reference, and move it past what they read; bad input throws
 * KUnmanglerException, which the C functions at the end turn into null or into a copy of the
 * symbol. Type texts carry two-character markers, a backslash and a letter, for places that are
 * filled later, such as where the declared name goes; RemoveMarkers drops those left over. Names
 * and argument types go into tables that later digits refer to, so even parts that are not shown
 * must be parsed, and in order. Nesting depth and copied bytes are limited for a whole symbol,
 * nested parsers included.
 */
#include "BackEnd/x86/Linker/UnmangleX86.h"

#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Character classes and lookaheads. None of them moves the cursor, and none
// reads past the terminating NUL: every test of p[n] is reached only when
// p[0..n-1] were ordinary characters.

enum : unsigned char { kClassNameChar = 1, kClassNameStart = 2 };

// Built at compile time. NUL and the characters from 0x80 up have no bits, so a scan over name
// characters stops at the end of the text. A digit may continue a name but not start one, because
// in that place it refers back to an earlier name.
struct CharClasses {
    unsigned char bits[256] = {};
    constexpr CharClasses()
    {
        for (int c = 'A'; c <= 'Z'; ++c)
            bits[c] = kClassNameChar | kClassNameStart;
        for (int c = 'a'; c <= 'z'; ++c)
            bits[c] = kClassNameChar | kClassNameStart;
        for (int c = '0'; c <= '9'; ++c)
            bits[c] = kClassNameChar;
        for (unsigned char c : {'_', '$', '~', '<', '>', '\\'})
            bits[c] = kClassNameChar | kClassNameStart;
    }
};
constexpr CharClasses kClasses;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The cast matters where char is signed: a character from 0x80 up would otherwise be a negative
// index.
bool IsNameChar(char c) { return kClasses.bits[static_cast<unsigned char>(c)] & kClassNameChar; }
bool IsNameStart(char c) { return kClasses.bits[static_cast<unsigned char>(c)] & kClassNameStart; }

// A text shorter than the prefix differs at its NUL, so the comparison ends there and reads no
// further.
bool StartsWith(const char *p, const char *prefix)
{
    for (; *prefix; ++p, ++prefix)
        if (*p != *prefix)
            return false;
    return true;
}

// Accepts one digit, a back-reference, or a name closed by '@': "Foo@" passes, "Foo" and "Foo?@"
// do not.
bool IsZname(const char *p)
{
    if (IsDigit(*p))
        return true;
    if (!IsNameStart(*p))
        return false;
    for (++p; IsNameChar(*p); ++p) {}
    return *p == '@';
}

// "?$" opens a template name and is refused here. The second form is exactly "_U@" or "_V@", since
// a plain name may also begin with an underscore.
bool IsOperatorNameStart(const char *p)
{
    if (p[0] == '?')
        return p[1] != '$' && p[1] != '\0';
    return p[0] == '_' && (p[1] == 'U' || p[1] == 'V') && p[2] == '@';
}

bool IsTemplateNameStart(const char *p) { return p[0] == '?' && p[1] == '$'; }

bool IsRTTINameStart(const char *p) { return StartsWith(p, "?_R0"); }

// A number is one digit or a run of the letters A to P closed by '@', so "3" and "BA@" pass and a
// lone "@" does not.
bool IsDimension(const char *p)
{
    if (IsDigit(*p))
        return true;
    if (*p < 'A' || *p > 'P')
        return false;
    while (*p >= 'A' && *p <= 'P')
        ++p;
    return *p == '@';
}

bool IsPrimaryDataType(const char *p)
{
    // Only the three characters are skipped, not the qualifier letter behind them. That letter, A
    // to D, then passes the next test by itself.
    if (StartsWith(p, "$$C"))
        p += 3;
    // Y and Z stay out: 'Z' ends an argument list that goes on with an ellipsis, and 'Y' opens
    // array dimensions.
    if (*p >= 'A' && *p <= 'X')
        return true;
    if (*p != '_')
        return false;
    switch (p[1]) {
    case 'F':
    case 'J':
    case 'K':
    case 'N':
    case 'W': return true;
    default: return false;
    }
}

// What a "name" may start with: RTTI, operator, template or plain name.
bool IsName(const char *p)
{
    return IsRTTINameStart(p) || IsOperatorNameStart(p) || IsTemplateNameStart(p) || IsZname(p);
}

// p is just after the '?' of a scope component.
bool IsNestedDecoratedName(const char *p)
{
    if (p[0] != '?')
        return false;
    // A template function as a scope needs its own test, because IsOperatorNameStart refuses "?$".
    if (p[1] == '?' && p[2] == '$' && IsZname(p + 3))
        return true;
    return IsOperatorNameStart(p + 1) || IsDigit(p[1]) || IsZname(p + 1);
}

// False on the '@' that closes a list of scopes and on the end of the text, which is what stops
// the loops that read components while this holds.
bool IsScope(const char *p)
{
    if (IsZname(p))
        return true;
    if (p[0] != '?')
        return false;
    ++p;
    return IsNestedDecoratedName(p) || IsDimension(p) || (p[0] == '$' && IsZname(p + 1));
}

// Template arguments have no separator and no count, so ParseTemplateArgumentList asks here after
// each argument whether the next characters can begin another one.
bool TemplateArgumentFollows(const char *p)
{
    if (IsDigit(*p) || IsPrimaryDataType(p))
        return true;
    if (p[0] == '$') {
        if (p[1] == '0') {
            const char *q = p + 2;
            if (*q == '?')
                ++q;
            return IsDimension(q);
        }
        // strchr also finds the terminating NUL of its list, so p[1] is tested as well to keep the
        // end of the text from counting as a match.
        if (std::strchr("1FGHIJ", p[1]) && p[1])
            return true;
        if (p[1] == '2')
            return IsName(p + 2);
        return false;
    }
    return p[0] == '&' && p[1] == '?' && IsName(p + 2);
}

// Moves the cursor by one character, never past the terminating NUL.
void SkipOne(const char *&p)
{
    if (*p)
        ++p;
}

void Skip(const char *&p, int count)
{
    while (count-- > 0 && *p)
        ++p;
}

[[noreturn]] void Fail(int line, const char *message)
{
    std::string text = "Line #";
    text += std::to_string(line);
    text += ": ";
    text += message;
    throw KUnmanglerException(std::move(text));
}

// A macro, so that __LINE__ is the line of the check that failed and not a line inside Fail.
#define UNMANGLE_FAIL(message) Fail(__LINE__, message)

// Compares exactly two characters, so each marker handed in must be two characters long.
std::size_t FindMarker(const std::string &text, const char *marker, std::size_t from = 0)
{
    return text.find(marker, from, 2);
}

bool HasMarker(const std::string &text, const char *marker) { return FindMarker(text, marker) != std::string::npos; }

// A back-reference is a single digit, so only the first ten texts get a number and later ones are
// dropped without an error. Equal texts are not merged; each call takes a place of its own.
void Remember(BackRefTable &table, const std::string &text)
{
    if (table.count < 10)
        table.entries[table.count++] = text;
}

// The shared result buffer of the entry points that are given none.
char gStaticBuffer[4096];

// Copies at most size bytes; the buffer's last byte is always NUL.
void CopyOut(const char *text, std::size_t length, char *buffer, std::size_t size)
{
    // Must come first, since size - 1 would wrap to a huge length.
    if (size == 0)
        return;
    // One byte is kept for the NUL: 7 characters into a buffer of 5 copy 4.
    std::size_t n = length < size - 1 ? length : size - 1;
    // memmove, as text and buffer may overlap, for instance when a symbol that lies in the shared
    // buffer is copied back into it.
    std::memmove(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------
// Markers

void RemoveMarkers(std::string &text)
{
    std::size_t first = text.find('\\');
    if (first == std::string::npos)
        return;
    // Without two backslashes in a row no erasure can join a backslash to a
    // letter, so one pass over all markers does what the passes per marker
    // below do.
    if (text.find("\\\\", first, 2) == std::string::npos) {
        // Compacts in place: r reads, w writes and never passes r, so no second string is needed.
        std::size_t w = first;
        for (std::size_t r = first; r < text.size(); ++r) {
            char c = text[r];
            // Only the letters A to G form a marker; a backslash before anything else is ordinary
            // text and stays.
            if (c == '\\' && r + 1 < text.size() && text[r + 1] >= 'A' && text[r + 1] <= 'G') {
                ++r;
                continue;
            }
            text[w++] = c;
        }
        text.resize(w);
        return;
    }
    // Erase each marker until none is left, in the order "\A" ... "\G".
    // Working as a stack also removes a marker that an erasure brings
    // together ("\\AA" loses both).
    for (char letter = 'A'; letter <= 'G'; ++letter) {
        std::size_t w = first;
        for (std::size_t r = first; r < text.size(); ++r) {
            char c = text[r];
            if (c == letter && w > 0 && text[w - 1] == '\\') {
                --w;
                continue;
            }
            text[w++] = c;
        }
        text.resize(w);
        // Nothing before the first backslash has changed, so the search need not start over. Once
        // no backslash is left, the remaining letters have nothing to erase.
        first = text.find('\\', first > 0 ? first - 1 : 0);
        if (first == std::string::npos)
            return;
    }
}

// ---------------------------------------------------------------------------
// Limits

class KUnmangler::Depth {
public:
    // Lives as long as one parse method and counts its level. The count sits in the limits and not
    // in the parser, so a nested parser that shares them adds to the same depth.
    explicit Depth(KUnmangler &parser) : fLimits(*parser.fLimits)
    {
        if (++fLimits.depth > kMaxDepth) {
            // Taken back by hand, because the destructor does not run for an object whose
            // constructor throws.
            --fLimits.depth;
            UNMANGLE_FAIL("Name nested too deeply");
        }
    }
    ~Depth() { --fLimits.depth; }
    Depth(const Depth &) = delete;
    Depth &operator=(const Depth &) = delete;

private:
    KUnmanglerLimits &fLimits;
};

// Emptying a table only sets its count to 0; old texts stay allocated but can't be reached, since
// each lookup compares its index with the count.
void KUnmangler::ResetTables()
{
    if (fNames)
        fNames->count = 0;
    else
        fNames = std::make_unique<BackRefTable>();
    if (fArguments)
        fArguments->count = 0;
    else
        fArguments = std::make_unique<BackRefTable>();
}

// Only for a parser that uses its own limits: a nested one that called this would give the symbol
// a new budget.
void KUnmangler::ResetLimits(const char *text)
{
    fOwnLimits.depth = 0;
    // Back-references can repeat texts that themselves hold back-references,
    // so a short name could ask for an enormous text; real names stay far
    // below this.
    fOwnLimits.copyBudget = (std::size_t{1} << 20) + 8 * std::strlen(text);
    // The remembered search points into the text of the previous call and would mean nothing for
    // the new one.
    fOwnLimits.localStaticFrom = nullptr;
    fOwnLimits.localStaticAt = nullptr;
}

void KUnmangler::ChargeCopy(std::size_t bytes)
{
    // Compared before the subtraction, which is unsigned and would wrap. Callers charge before
    // they copy, so a text over the budget is never built.
    if (bytes > fLimits->copyBudget)
        UNMANGLE_FAIL("Name too long");
    fLimits->copyBudget -= bytes;
}

// First "$localstatic" at or after from. The cursors of one parse only move
// forward, so the answer of the last search is reused while it still holds.
const char *KUnmangler::FindLocalStatic(const char *from)
{
    // An answer holds for each start between the place where the last search began and its hit. A
    // null hit with a start set means that there is none up to the end, which holds for each later
    // start too. Without this, each nested name would scan the rest of the text again.
    KUnmanglerLimits &l = *fLimits;
    if (l.localStaticFrom != nullptr && from >= l.localStaticFrom &&
        (l.localStaticAt == nullptr || from <= l.localStaticAt))
        return l.localStaticAt;
    l.localStaticFrom = from;
    l.localStaticAt = nullptr;
    for (const char *p = from; *p; ++p) {
        if (*p == '$' && StartsWith(p, "$localstatic")) {
            l.localStaticAt = p;
            break;
        }
    }
    return l.localStaticAt;
}

// ---------------------------------------------------------------------------
// Top level

void KUnmangler::Unmangle(std::string &output, const char *&inMangledName, bool verbose)
{
    fVerbose = verbose;
    ResetTables();
    // The parser of a nested symbol works on the limits of the outer one and must not reset them.
    if (fLimits == &fOwnLimits)
        ResetLimits(inMangledName);
    output.clear();
    if (*inMangledName == '?') {
        if (const char *at = FindLocalStatic(inMangledName)) {
            // A static of a function has its name first, then the marker with optional digits, one
            // more character and the decorated function. "?n$localstatic3$?f@@YAXXZ" gives "n(void
            // f(void)) `local static`".
            std::string variable(inMangledName + 1, at);
            inMangledName = at + std::strlen("$localstatic");
            while (IsDigit(*inMangledName))
                ++inMangledName;
            SkipOne(inMangledName);
            std::string function;
            ParseDecoratedName(function, inMangledName);
            output = variable + "(" + function + ") `local static`";
            return;
        }
    }
    ParseDecoratedName(output, inMangledName);
}

// Reads a name and its scopes with no leading '?' and no type: "B@A@@" gives "A::B". An '@' right
// after the name means that there is no scope. The closing '@' is neither required nor skipped.
void KUnmangler::ParseQualifiedName(std::string &output, const char *&inMangledName, bool verbose)
{
    fVerbose = verbose;
    ResetTables();
    if (fLimits == &fOwnLimits)
        ResetLimits(inMangledName);
    std::string name;
    ParseName(name, inMangledName);
    if (*inMangledName != '@') {
        std::string scope;
        ParseScope(scope, inMangledName);
        output = scope + name;
    } else {
        output = std::move(name);
    }
}

void KUnmangler::ParseName(std::string &output, const char *&inMangledName, bool rememberTemplate)
{
    output.clear();
    // RTTI must be tested before the operators, because "?_R0" also passes IsOperatorNameStart.
    if (IsRTTINameStart(inMangledName)) {
        ParseRTTIName(output, inMangledName);
    } else if (IsOperatorNameStart(inMangledName)) {
        ParseOperatorName(output, inMangledName);
    } else if (IsTemplateNameStart(inMangledName)) {
        inMangledName += 2;
        ParseTemplateName(output, inMangledName, rememberTemplate);
    } else {
        ParseZname(output, inMangledName);
    }
}

// Reads name, optional template arguments, scopes, '@' and type encoding, in the order of the
// symbol, and then puts the name into the type text. It also serves for functions nested in scopes
// and arguments; it does not reset the tables, so nested names share the numbering.
void KUnmangler::ParseDecoratedName(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    if (*p != '?')
        UNMANGLE_FAIL("Invalid Decorated Name: No leading '?'");
    ++p;
    std::string name;
    // False keeps the template name of the declared function itself out of the name table, so that
    // it takes no number.
    ParseName(name, p, false);
    if (*p == '\0') {
        // A constructor, destructor or conversion operator needs the rest of
        // the name to be shown; a marker must never reach the reader.
        if (HasMarker(name, kMarkerConstructor) || HasMarker(name, kMarkerDestructor))
            UNMANGLE_FAIL("Invalid scope for constructor operator");
        if (HasMarker(name, kMarkerConversion))
            UNMANGLE_FAIL("Invalid conversion operator");
        output = std::move(name);
        return;
    }
    // Must be tested before the scope, since "?$" also opens a template name there.
    if (StartsWith(p, "?$$") || StartsWith(p, "?$@")) {
        p += 3;
        std::string list;
        ParseTemplateArgumentList(list, p);
        if (*p != '@')
            UNMANGLE_FAIL("Invalid Template Name");
        ++p;
        name += list;
        if (*p == '$') {
            ++p;
            std::string type;
            ParseDataType(type, p);
            name += type;
        }
    }
    std::string scope;
    if (IsScope(p))
        ParseScope(scope, p);
    std::size_t pos = FindMarker(name, kMarkerConstructor);
    if (pos != std::string::npos)
        name.replace(pos, 2, GetConstructorName(scope));
    pos = FindMarker(name, kMarkerDestructor);
    if (pos != std::string::npos)
        name.replace(pos, 2, "~" + GetConstructorName(scope));
    if (*p != '@')
        UNMANGLE_FAIL("Invalid Decorated Name");
    ++p;

    std::string type;
    ParseTypeEncoding(type, p);
    std::string qualified = scope + name;
    // A function type holds a marker where the name belongs, which may lie inside parentheses, as
    // in "int (*p)(int)". A plain type has none and goes in front, as in "int x". An empty type,
    // as thunks give, leaves the name alone.
    pos = FindMarker(type, kMarkerDeclarator);
    if (pos != std::string::npos) {
        type.replace(pos, 2, qualified);
        output = std::move(type);
    } else if (!type.empty()) {
        output = type + " " + qualified;
    } else {
        output = std::move(qualified);
    }

    // A conversion operator is named by its return type, which moves from
    // the front of the declaration into the name.
    if (HasMarker(output, kMarkerConversion)) {
        std::size_t from = FindMarker(output, kMarkerReturnStart);
        std::size_t to = from == std::string::npos ? from : FindMarker(output, kMarkerReturnEnd, from + 2);
        if (to == std::string::npos)
            UNMANGLE_FAIL("Invalid conversion operator");
        std::string returnType = output.substr(from + 2, to - (from + 2));
        std::size_t end = to + 2;
        if (end < output.size() && output[end] == ' ')
            ++end;
        output.erase(from, end - from);
        pos = FindMarker(output, kMarkerConversion);
        if (pos != std::string::npos)
            output.replace(pos, 2, returnType);
    }
    RemoveMarkers(output);
}

// ---------------------------------------------------------------------------
// Names

void KUnmangler::ParseZname(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    char c = *p;
    // A digit picks an earlier name, counted from 0, which must already be there. The repeated
    // name takes no new number.
    if (IsDigit(c)) {
        std::uint32_t index = static_cast<std::uint32_t>(c - '0');
        if (index >= fNames->count)
            UNMANGLE_FAIL("Invalid Zname Replicator");
        ++p;
        ChargeCopy(fNames->entries[index].size());
        output = fNames->entries[index];
        return;
    }
    if (!IsNameStart(c))
        UNMANGLE_FAIL("Invalid Character in Zname");
    // Only the first character has been checked; the name is whatever comes before the next '@'.
    const char *at = std::strchr(p, '@');
    if (at == nullptr)
        UNMANGLE_FAIL("End-of-string in Zname");
    output.assign(p, at);
    // '@' ends a name, so a name that contains one has it written as '~'.
    for (char &ch : output)
        if (ch == '~')
            ch = '@';
    p = at + 1;
    Remember(*fNames, output);
}

void KUnmangler::ParseOperatorName(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    char lead = *p;
    if (lead != '?' && lead != '_')
        UNMANGLE_FAIL("Invalid Operator Name: No Leading '?' or '_'");
    ++p;
    // This form has passed as "_U@" or "_V@", so the '@' is skipped along with the letter.
    if (lead == '_') {
        if (*p == 'U')
            output = "operator new[]";
        else if (*p == 'V')
            output = "operator delete[]";
        else
            UNMANGLE_FAIL("Invalid Operator Type");
        ++p;
        SkipOne(p);
        return;
    }
    const char *text = nullptr;
    if (*p == '_') {
        ++p;
        switch (*p) {
        case '0': text = "operator/="; break;
        case '1': text = "operator%="; break;
        case '2': text = "operator>>="; break;
        case '3': text = "operator<<="; break;
        case '4': text = "operator&="; break;
        case '5': text = "operator|="; break;
        case '6': text = "operator^="; break;
        case 'U': text = "operator new[]"; break;
        case 'V': text = "operator delete[]"; break;
        case '7': text = "`vftable'"; break;
        case '8': text = "`vbtable'"; break;
        case '9': text = "`VCall Thunk'"; break;
        case 'A': text = "`Metaclass'"; break;
        case 'B': text = "`Local Static Guard'"; break;
        case 'C': text = "`Literal String'"; break;
        case 'D': text = "`Ultimate Destructor for VBases'"; break;
        // These compiler-made destructors have a name of their own only in verbose mode. Otherwise
        // they carry the destructor marker, so for a class A they show as "~A" like the written
        // one.
        case 'E': text = fVerbose ? "`Vector Deleting Destructor'" : kMarkerDestructor; break;
        case 'F': text = "`Default Constructor Closure'"; break;
        case 'G': text = fVerbose ? "`Scalar Deleting Destructor'" : kMarkerDestructor; break;
        case 'H': text = "`Vector Constructor Iterator'"; break;
        case 'I': text = "`Vector Destructor Iterator'"; break;
        case 'J': text = "`Vector VBase Constructor Iterator'"; break;
        default: break;
        }
    } else {
        switch (*p) {
        // Constructor and destructor have no text yet; ParseDecoratedName replaces the marker once
        // it knows the class.
        case '0': text = kMarkerConstructor; break;
        case '1': text = kMarkerDestructor; break;
        case '2': text = "operator new"; break;
        case '3': text = "operator delete"; break;
        case '4': text = "operator="; break;
        case '5': text = "operator>>"; break;
        case '6': text = "operator<<"; break;
        case '7': text = "operator!"; break;
        case '8': text = "operator=="; break;
        case '9': text = "operator!="; break;
        case 'A': text = "operator[]"; break;
        case 'B': text = "operator \\E"; break;
        case 'C': text = "operator->"; break;
        case 'D': text = "operator*"; break;
        case 'E': text = "operator++"; break;
        case 'F': text = "operator--"; break;
        case 'G': text = "operator-"; break;
        case 'H': text = "operator+"; break;
        case 'I': text = "operator&"; break;
        case 'J': text = "operator->*"; break;
        case 'K': text = "operator/"; break;
        case 'L': text = "operator%"; break;
        case 'M': text = "operator<"; break;
        case 'N': text = "operator<="; break;
        case 'O': text = "operator>"; break;
        case 'P': text = "operator>="; break;
        case 'Q': text = "operator,"; break;
        case 'R': text = "operator()"; break;
        case 'S': text = "operator~"; break;
        case 'T': text = "operator^"; break;
        case 'U': text = "operator|"; break;
        case 'V': text = "operator&&"; break;
        case 'W': text = "operator||"; break;
        case 'X': text = "operator*="; break;
        case 'Y': text = "operator+="; break;
        case 'Z': text = "operator-="; break;
        default: break;
        }
    }
    // Tested before the cursor moves, so a symbol that ends here is refused and not read past its
    // NUL.
    if (text == nullptr)
        UNMANGLE_FAIL("Invalid Operator Type");
    ++p;
    output = text;
}

void KUnmangler::ParseRTTIName(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    // Skips "?_R0"; the described type follows, closed by "@8". For "H@8" the text is "int `RTTI
    // Type Descriptor'".
    Skip(p, 4);
    std::string type;
    ParseDataType(type, p);
    if (p[0] != '@' || p[1] != '8')
        UNMANGLE_FAIL("Invalid RTTI Name");
    p += 2;
    if (*p == '~') {
        ++p;
        type += " `QZ RTTI Type Descriptor'";
    } else {
        type += " `RTTI Type Descriptor'";
    }
    output += type;
}

void KUnmangler::ParseTemplateName(std::string &output, const char *&inMangledName, bool remember)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    // Names inside a template name are numbered on their own.
    std::unique_ptr<BackRefTable> outer = std::move(fNames);
    // The template's own name becomes entry 0 of the new table, so a 0 among its arguments means
    // the template. The argument table is not exchanged.
    fNames = std::make_unique<BackRefTable>();
    std::string name;
    if (IsOperatorNameStart(p))
        ParseOperatorName(name, p);
    else
        ParseZname(name, p);
    std::string list;
    ParseTemplateArgumentList(list, p);
    name += list;
    if (*p != '@')
        UNMANGLE_FAIL("Invalid Template Name");
    ++p;
    // The outer table must be back before the result is stored: outside, the template with all its
    // arguments counts as one name.
    fNames = std::move(outer);
    if (remember)
        Remember(*fNames, name);
    output = std::move(name);
}

void KUnmangler::ParseTemplateArgumentList(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    std::string result = "<";
    std::string argument;
    for (;;) {
        // The first argument is read without a test, so an empty list is an error or comes from a
        // lone '$'.
        if (IsDigit(*p))
            ParseArgumentReplicator(argument, p);
        else if (IsPrimaryDataType(p))
            ParseBasicDataType(argument, p);
        else if (StartsWith(p, "$$BY"))
            ParseArrayDimensions(argument, p);
        else if (StartsWith(p, "$$A6"))
            ParseFunctionType(argument, p += 4);
        else
            ParseTemplateArguments(argument, p);
        // An argument is finished text. A marker left in it could be taken for one of the
        // enclosing declaration when the name is inserted.
        RemoveMarkers(argument);
        result += argument;
        // The list ends where no further argument can begin; the '@' behind it is left for the
        // caller to check.
        if (!TemplateArgumentFollows(p))
            break;
        result += ", ";
    }
    // "> >": a closing bracket right after another would read as a shift.
    result += !argument.empty() && argument.back() == '>' ? " >" : ">";
    output = std::move(result);
}

void KUnmangler::ParseTemplateArguments(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    // An integer: "$0BA@" is 16 and "$0?4" is -5, with '?' as the minus sign and the digit 4
    // standing for 5.
    if (p[0] == '$' && p[1] == '0') {
        const char *q = p + 2;
        bool negative = *q == '?';
        if (negative)
            ++q;
        if (IsDimension(q)) {
            p = q;
            std::string number;
            ParseNumber(number, p);
            output = negative ? "-" + number : number;
            return;
        }
    }
    // Member pointers whose class is not of single inheritance, as their
    // fields in braces: a data member's offset and, with virtual bases, the
    // virtual-base table entry ($F), for a class only declared also the
    // table pointer's offset before it ($G), "{8, 0}"; a member function and
    // the adjustment of `this` for several bases ($H), then the entry for
    // virtual bases ($I), and the table pointer's offset before the entry
    // for a class only declared ($J), "{int M::f(void), 8}". A null one has
    // the numbers alone, "{0}".
    static constexpr struct {
        char code;
        bool function;
        int numbers;
    } kMemberPointers[] = {{'F', false, 2}, {'G', false, 3}, {'H', true, 1}, {'I', true, 2}, {'J', true, 3}};
    for (const auto &form : kMemberPointers) {
        if (p[0] != '$' || p[1] != form.code)
            continue;
        p += 2;
        std::string fields;
        // The function is there only when a '?' follows; a null pointer goes straight on to its
        // numbers.
        if (form.function && *p == '?')
            ParseMemberFunctionName(fields, p);
        // Each form has a set count of numbers, each with its own sign: "$F7A@" gives "{8, 0}".
        for (int k = 0; k < form.numbers; ++k) {
            bool negative = *p == '?';
            if (negative)
                ++p;
            if (!IsDimension(p))
                UNMANGLE_FAIL("unknown template constant format");
            std::string number;
            ParseNumber(number, p);
            fields += (fields.empty() ? "" : ", ") + (negative ? "-" + number : number);
        }
        output = "{" + fields + "}";
        return;
    }
    if (p[0] == '$' && p[1] == '1') {
        p += 2;
        if (*p == '?') {
            std::string declaration;
            ParseMemberFunctionName(declaration, p);
            output = "&" + declaration;
            return;
        }
        // A symbol without C++ decoration has no end of its own, so it runs to the next '$', which
        // is skipped, or to the end of the text.
        const char *end = std::strchr(p, '$');
        if (end == nullptr)
            end = p + std::strlen(p);
        output = "&";
        output.append(p, end);
        p = end;
        SkipOne(p);
        return;
    }
    if (p[0] == '&' && p[1] == '?' && IsName(p + 2)) {
        ++p;
        // The nested symbol is parsed with tables of its own, so its digits count from its own
        // names, but with the shared limits, so nesting can't get around them.
        KUnmangler inner(fLimits);
        inner.Unmangle(output, p, false);
        return;
    }
    if (p[0] == '$' && p[1] == '2' && IsName(p + 2)) {
        p += 2;
        std::string name;
        ParseName(name, p);
        if (IsScope(p)) {
            std::string scope;
            ParseScope(scope, p);
            output = scope + name;
        } else {
            output = std::move(name);
        }
        return;
    }
    // Must stay behind the other forms, since they begin with '$' too. A lone '$' is an empty
    // argument.
    if (*p == '$') {
        ++p;
        output.clear();
        return;
    }
    UNMANGLE_FAIL("unknown template constant format");
}

// A function named by a member pointer argument, or the thunk that calls a
// virtual function through table word `$B<offset>`,
// "[thunk]: M::`vcall'{4, {flat}}".
void KUnmangler::ParseMemberFunctionName(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    if (!StartsWith(p, "??_9")) {
        ParseDecoratedName(output, p);
        return;
    }
    p += 4;
    std::string scope;
    ParseScope(scope, p);
    if (*p != '@')
        UNMANGLE_FAIL("Invalid VCall Thunk");
    ++p;
    if (!StartsWith(p, "$B"))
        UNMANGLE_FAIL("Invalid VCall Thunk");
    p += 2;
    std::string offset;
    ParseNumber(offset, p);
    // p[1] is tested so that the two characters skipped next can't include the NUL.
    if (*p != 'A' || p[1] == '\0')
        UNMANGLE_FAIL("Invalid VCall Thunk");
    p += 2;  // the flat model and the calling convention
    output = "[thunk]: " + scope + "`vcall'{" + offset + ", {flat}}";
}

void KUnmangler::ParseArgumentReplicator(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    if (!IsDigit(*p))
        UNMANGLE_FAIL("Invalid Argument Replicator");
    std::uint32_t index = static_cast<std::uint32_t>(*p - '0');
    // The digit counts in the table of argument types, which is separate from the table of names.
    if (index >= fArguments->count)
        UNMANGLE_FAIL("Invalid Argument Replicator");
    ++p;
    ChargeCopy(fArguments->entries[index].size());
    output = fArguments->entries[index];
}

void KUnmangler::ParseScope(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    // The components come innermost first and are shown outermost first.
    std::vector<std::string> components;
    // The body runs before the first test, so at least one component is needed and a caller
    // without one gets an error.
    do {
        std::string component;
        if (IsZname(p)) {
            ParseZname(component, p);
        } else {
            if (*p != '?')
                UNMANGLE_FAIL("Invalid Scope");
            ++p;
            if (IsNestedDecoratedName(p)) {
                ParseDecoratedName(component, p);
            } else if (IsDimension(p)) {
                ParseNumber(component, p);
            } else {
                if (*p != '$')
                    UNMANGLE_FAIL("Invalid Scope");
                ++p;
                ParseTemplateName(component, p);
            }
        }
        component += "::";
        components.push_back(std::move(component));
    } while (IsScope(p));
    output.clear();
    // "B@A@" has been read as "B::" and then "A::", and becomes "A::B::".
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        output += *it;
}

std::string KUnmangler::GetConstructorName(const std::string &scope)
{
    // The shortest usable scope is one character and its "::".
    if (scope.size() < 3)
        UNMANGLE_FAIL("Invalid scope for constructor operator");
    std::size_t end = scope.size() - 2;  // the final "::"
    int nesting = 0;
    // Goes backwards from the final "::" to the colon before the last component. A '>' met on the
    // way raises the nesting, so colons inside template arguments don't count: "N::V<A::B>::"
    // gives "V<A::B>".
    for (std::size_t i = end; i-- > 0;) {
        char c = scope[i];
        if (c == '>')
            ++nesting;
        else if (c == '<')
            --nesting;
        else if (c == ':' && nesting == 0)
            return scope.substr(i + 1, end - (i + 1));
    }
    return scope.substr(0, end);
}

// A digit stands for its value plus one, so '0' is 1 and '9' is 10. Other values, 0 among them,
// are hexadecimal with the letters A to P as digits and an '@' at the end: "A@" is 0, "L@" is 11
// and "BA@" is 16.
std::uint32_t KUnmangler::ParseDimension(const char *&inMangledName)
{
    const char *&p = inMangledName;
    char c = *p;
    if (IsDigit(c)) {
        ++p;
        return static_cast<std::uint32_t>(c - '0') + 1;
    }
    if (c < 'A' || c > 'P')
        UNMANGLE_FAIL("Invalid Dimension Character");
    std::uint32_t value = 0;
    for (; *p != '@'; ++p) {
        if (*p == '\0')
            UNMANGLE_FAIL("End-of-string in Dimension");
        value = value * 16 + (static_cast<std::uint32_t>(static_cast<unsigned char>(*p)) - 'A');
    }
    ++p;
    return value;
}

void KUnmangler::ParseNumber(std::string &output, const char *&inMangledName)
{
    output = std::to_string(ParseDimension(inMangledName));
}

// ---------------------------------------------------------------------------
// Type encodings

void KUnmangler::ParseThisType(const char *&inMangledName)
{
    // Reads how `this` is qualified and gives back no text. A to P is a plain qualifier; any other
    // code is followed by the class, and 2 to 5 also by a base.
    const char *&p = inMangledName;
    char kind = *p;
    if (kind >= 'A' && kind <= 'P') {
        ParseEcsuDataIndirectType(p);
        return;
    }
    SkipOne(p);
    std::string scope;
    ParseScope(scope, p);
    if (kind >= '2' && kind <= '5')
        ParseBasedType(p);
}

// The first character decides what the symbol is: a function, data, a table or a thunk. An empty
// output is a valid result and means that the name is shown without a type.
void KUnmangler::ParseTypeEncoding(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    output.clear();
    char code = *p;
    if (code == '\0')
        UNMANGLE_FAIL("Invalid Type Encoding");
    ++p;
    const char *access = "";
    if ((code >= 'A' && code <= 'H') || code == '0')
        access = "private";
    else if ((code >= 'I' && code <= 'P') || code == '1')
        access = "protected";
    else if ((code >= 'Q' && code <= 'X') || code == '2')
        access = "public";
    else if (code == '$' && (*p == '0' || *p == '1'))
        access = "private";
    else if (code == '$' && (*p == '2' || *p == '3'))
        access = "protected";
    else if (code == '$' && (*p == '4' || *p == '5'))
        access = "public";

    std::string text;
    std::string dropped;
    switch (code) {
    case 'A':
    case 'B':
    case 'I':
    case 'J':
    case 'Q':
    case 'R':
        // Member functions have the qualifiers of `this` in front of the function type, which is
        // why they take another path than the static ones below.
        ParseMemberFunctionType(text, p);
        output = fVerbose ? std::string(access) + ": " + text : text;
        return;
    case 'E':
    case 'F':
    case 'M':
    case 'N':
    case 'U':
    case 'V':
        ParseMemberFunctionType(text, p);
        if (fVerbose) {
            bool isVirtual = code == 'E' || code == 'M' || code == 'U';
            output = std::string(access) + ": " + (isVirtual ? "virtual " : "") + text;
        } else {
            output = std::move(text);
        }
        return;
    case 'C':
    case 'D':
    case 'K':
    case 'L':
    case 'S':
    case 'T':
        // A static member has no `this`, so the function type follows at once.
        ParseFunctionType(text, p);
        output = fVerbose ? std::string(access) + ": static " + text : text;
        return;
    case 'G':
    case 'H':
    case 'O':
    case 'P':
    case 'W':
    case 'X':  // adjustor thunk: offset, this-type and function type, none shown
        // The '?' is the sign of the offset. The offset and the types are parsed only to move the
        // cursor; output stays empty.
        if (*p == '?')
            ++p;
        ParseDimension(p);
        ParseThisType(p);
        ParseFunctionType(dropped, p);
        return;
    case '0':
    case '1':
    case '2':
    case '3': {
        // Data has its type first and the qualifiers of the variable itself after it: "?x@@3HA"
        // gives "int x" and "?x@@3HB" gives "int const x". Code 3 belongs to no class and gets no
        // access word.
        ParseDataType(text, p);
        std::string qualifier;
        ParseDataIndirectType(qualifier, p);
        AppendQualifier(text, qualifier);
        output = fVerbose && code != '3' ? std::string(access) + ": static " + text : text;
        return;
    }
    case '4':
        // Type and qualifiers are read to reach the end of the encoding, and the variable shows as
        // its name alone.
        ParseDataType(dropped, p);
        ParseThisType(p);
        return;
    case '5': ParseDimension(p); return;
    case '6': ParseVfTableType(output, p); return;
    case 'Y':
    case 'Z': ParseFunctionType(output, p); return;
    case '$': {
        char kind = *p;
        // Like the adjustor thunk above, but with two offsets, each with its own optional sign.
        if (kind >= '0' && kind <= '5') {  // virtual displacement thunk
            ++p;
            if (*p == '?')
                ++p;
            ParseDimension(p);
            if (*p == '?')
                ++p;
            ParseDimension(p);
            ParseThisType(p);
            ParseFunctionType(dropped, p);
            return;
        }
        if (kind == 'A') {
            ++p;
            ParseNumber(dropped, p);
            ParseDataType(dropped, p);
            ParseThisType(p);
            return;
        }
        if (kind == 'B') {  // virtual call thunk
            ++p;
            ParseDimension(p);
            ParseVcallModelType(p);
            return;
        }
        UNMANGLE_FAIL("Invalid Type Encoding");
    }
    default: UNMANGLE_FAIL("Invalid Type Encoding");
    }
}

void KUnmangler::ParseMemberFunctionType(std::string &output, const char *&inMangledName)
{
    // The qualifier comes first in the symbol and last in the text: "?f@A@@QBEHXZ" gives "int
    // A::f(void) const".
    std::string qualifier;
    ParseDataIndirectType(qualifier, inMangledName);
    ParseFunctionType(output, inMangledName);
    if (!qualifier.empty()) {
        output += ' ';
        output += qualifier;
    }
}

void KUnmangler::ParseFunctionType(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    std::string convention;
    ParseCallingConvention(convention, p);
    std::string returnType;
    // '@' in place of a return type means that there is none, as for constructors and destructors.
    if (*p == '@') {
        ++p;
    } else {
        ParseDataType(returnType, p);
        // Only the markers of this function may remain. Those of a returned function pointer would
        // be found first and take the name.
        RemoveMarkers(returnType);
    }
    std::string parameters;
    ParseArgumentTypes(parameters, p);
    std::string exceptions;
    // The exception list is written like an argument list. A lone 'Z' reads as "(...)", which
    // stands for no restriction and is not shown.
    ParseArgumentTypes(exceptions, p);

    // The order of the markers is what later steps rely on: the return type between its two, then
    // the place for an opening parenthesis, the calling convention, the place for the name and the
    // parameters. The convention so ends up inside the parentheses of a function pointer.
    output = kMarkerReturnStart;
    output += returnType;
    output += kMarkerReturnEnd;
    if (!returnType.empty())
        output += ' ';
    output += kMarkerOpenParen;
    if (!convention.empty() && (convention != "__cdecl" || fVerbose)) {
        output += convention;
        output += ' ';
    }
    output += kMarkerDeclarator;
    output += parameters;
    if (exceptions != "(...)") {
        output += ' ';
        output += exceptions;
    }
}

void KUnmangler::ParseCallingConvention(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    output.clear();
    // An optional digit for an extended convention comes before the letter, and the letter is
    // needed in either case.
    switch (*p) {
    case '3':
        output = "__3dcall";
        ++p;
        break;
    case '4':
        output = "__ssecall";
        ++p;
        break;
    case '5':
        output = "__sse2call";
        ++p;
        break;
    default: break;
    }
    static const char *const kConventions[] = {
        "__cdecl",   "__cdecl saveregs",   "__pascal",   "__pascal saveregs",   "__thiscall",  "__thiscall saveregs",
        "__stdcall", "__stdcall saveregs", "__fastcall", "__fastcall saveregs", "__interrupt", "__floatcall",
    };
    char letter = *p;
    // Checked in both modes, and it also keeps the index into the table of twelve entries in
    // range.
    if (letter < 'A' || letter > 'L')
        UNMANGLE_FAIL("Invalid Calling Conventions");
    ++p;
    // The convention itself appears only in verbose mode, while an extension read above is kept in
    // both.
    if (fVerbose) {
        output += ' ';
        output += kConventions[letter - 'A'];
    }
}

void KUnmangler::ParseArgumentTypes(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    if (*p == 'Z') {
        ++p;
        output = "(...)";
        return;
    }
    // Must come before the list, since 'X' is also a type that could begin one.
    if (*p == 'X') {
        ++p;
        output = "(void)";
        return;
    }
    std::string list;
    ParseArgumentList(list, p);
    // The character behind the list tells how it ends: 'Z' adds an ellipsis, and any other just
    // closes it.
    char end = *p;
    SkipOne(p);
    output = "(";
    output += list;
    output += end == 'Z' ? ", ...)" : ")";
}

void KUnmangler::ParseArgumentList(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    output.clear();
    std::string argument;
    bool first = true;
    do {
        if (IsDigit(*p)) {
            ParseArgumentReplicator(argument, p);
        } else {
            if (!IsPrimaryDataType(p))
                UNMANGLE_FAIL("Invalid Argument List");
            // The length is measured in the symbol and not in the text. In "PAH0@" the first
            // argument takes 3 characters and becomes entry 0, so the list reads "int *, int *".
            const char *start = p;
            ParseBasicDataType(argument, p);
            // One-letter types are cheaper to repeat than to refer to.
            if (p - start > 1)
                Remember(*fArguments, argument);
        }
        // The table keeps the text with its markers; each use strips them from its own copy.
        RemoveMarkers(argument);
        if (!first)
            output += ", ";
        output += argument;
        first = false;
    } while (IsDigit(*p) || IsPrimaryDataType(p));
}

// ---------------------------------------------------------------------------
// Data types

void KUnmangler::ParseDataType(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    if (IsPrimaryDataType(p)) {
        ParseBasicDataType(output, p);
        return;
    }
    // The qualifier of the value itself comes first in the symbol and is shown behind the type:
    // "?BH" gives "int const".
    if (*p == '?') {
        ++p;
        std::string qualifier;
        ParseCVQualification(qualifier, p);
        ParseBasicDataType(output, p);
        if (!qualifier.empty()) {
            output += ' ';
            output += qualifier;
        }
        return;
    }
    UNMANGLE_FAIL("Invalid Data Type");
}

void KUnmangler::ParseBasicDataType(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    output.clear();
    std::string prefix;
    if (StartsWith(p, "$$C")) {
        std::string qualifier;
        ParseArrayType(qualifier, p);
        prefix = " " + qualifier;
    }
    // A and B are references; what they refer to is read first and the sign is added behind it, so
    // "AAH" gives "int &".
    if (*p == 'A' || *p == 'B') {
        bool isVolatile = *p == 'B';
        ++p;
        ParseReferenceType(output, p);
        output += prefix;
        output += isVolatile ? " & volatile" : " &";
    } else {
        ParsePrimaryDataType(output, p);
        output += prefix;
    }
}

void KUnmangler::ParsePrimaryDataType(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    const char *text = nullptr;
    const char *declarator = nullptr;
    switch (*p) {
    case 'C': text = "signed char"; break;
    case 'D': text = "char"; break;
    case 'E': text = "unsigned char"; break;
    case 'F': text = "short"; break;
    case 'G': text = "unsigned short"; break;
    case 'H': text = "int"; break;
    case 'I': text = "unsigned int"; break;
    case 'J': text = "long"; break;
    case 'K': text = "unsigned long"; break;
    case 'L': text = "__segment"; break;
    case 'M': text = "float"; break;
    case 'N': text = "double"; break;
    case 'O': text = "long double"; break;
    case 'X': text = "void"; break;
    case 'P': declarator = "*"; break;
    case 'Q': declarator = "* const"; break;
    case 'R': declarator = "* volatile"; break;
    case 'S': declarator = "* const volatile"; break;
    // The character after '_' may be the end of the text, so the cursor moves by two only for the
    // codes that are known.
    case '_':
        switch (p[1]) {
        case 'J': output = "long long"; break;
        case 'K': output = "unsigned long long"; break;
        case 'N': output = "bool"; break;
        case 'W': output = "wchar_t"; break;
        case 'F':
            p += 2;
            ParseFunctionType(output, p);
            return;
        default:  // an unknown extended type shows as nothing
            ++p;
            output.clear();
            return;
        }
        p += 2;
        return;
    // Classes, structures, unions and enumerations, and also the error for a character that is no
    // type at all.
    default: ParseEcsuType(output, p); return;
    }
    ++p;
    if (text != nullptr) {
        output = text;
        return;
    }
    // The pointee comes first and the declarator is then put into its text: "PBD" gives "char
    // const *".
    ParsePointerType(output, p);
    InsertDeclarator(output, declarator);
}

void KUnmangler::ParseInnerPointee(std::string &output, const char *&inMangledName, bool pointer)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    char code = *p;
    // These codes qualify a data pointee. The others, 6 to 9 and '_', announce a function and are
    // read at the end.
    if ((code >= '0' && code <= '5') || (code >= 'A' && code <= 'Z')) {
        std::string qualifier;
        ParseDataIndirectType(qualifier, p);
        std::string type;
        if (*p == 'X') {
            ++p;
            type = "void";
        } else if (*p == 'Y') {
            ParseArrayDimensions(type, p);
        } else {
            if (StartsWith(p, "$$C")) {
                std::string dropped;
                ParseArrayType(dropped, p);
            }
            ParsePrimaryDataType(type, p);
        }
        if (pointer) {
            AppendQualifier(type, qualifier);
        } else if (!qualifier.empty()) {
            type += ' ';
            type += qualifier;
        }
        output = std::move(type);
        return;
    }
    // Returns no text: the kind of function pointer is read and only the function type is shown.
    ParseFunctionIndirectType(p);
    ParseFunctionType(output, p);
}

void KUnmangler::ParsePointerType(std::string &output, const char *&inMangledName)
{
    ParseInnerPointee(output, inMangledName, true);
}

void KUnmangler::ParseReferenceType(std::string &output, const char *&inMangledName)
{
    ParseInnerPointee(output, inMangledName, false);
}

void KUnmangler::InsertDeclarator(std::string &text, const char *declarator)
{
    // Without the marker the text is a plain type, and the declarator goes behind it.
    std::size_t at = FindMarker(text, kMarkerDeclarator);
    if (at == std::string::npos) {
        text += ' ';
        text += declarator;
        return;
    }
    // The opening marker is gone once a first pointer has taken it, so a second one only joins it:
    // "int (*\A)(int)" becomes "int (* *\A)(int)".
    std::size_t open = FindMarker(text, kMarkerOpenParen);
    if (open == std::string::npos) {
        text.insert(at, std::string(" ") + declarator);
        return;
    }
    // A pointer to a function: "int \B\A(int)" becomes "int (*\A)(int)".
    text.replace(open, 2, "(");
    // Searched again, because one parenthesis has replaced two characters. The closing one goes in
    // first, behind the marker, so that `at` still holds for the declarator.
    at = FindMarker(text, kMarkerDeclarator);
    text.insert(at + 2, ")");
    text.insert(at, declarator);
}

void KUnmangler::AppendQualifier(std::string &text, const std::string &qualifier)
{
    if (qualifier.empty())
        return;
    // An element type may already have brought the same qualifier, which should not show twice.
    if (text.size() >= qualifier.size() &&
        text.compare(text.size() - qualifier.size(), qualifier.size(), qualifier) == 0)
        return;
    text += ' ';
    text += qualifier;
}

void KUnmangler::ParseArrayDimensions(std::string &output, const char *&inMangledName)
{
    Depth depth(*this);
    const char *&p = inMangledName;
    // The dimensions open with "Y" behind a pointer and with "$$BY" in a template argument; both
    // go on alike.
    if (*p == 'Y')
        ++p;
    else
        Skip(p, 4);  // "$$BY"
    // The count is a number like the dimensions: in "Y129H" the 1 means two of them, 2 is 3 and 9
    // is 10, which gives "int [3][10]".
    std::uint32_t count = ParseDimension(p);
    std::string dimensions;
    std::string number;
    // Every dimension takes at least one character, so the end of the text
    // ends a bogus count.
    for (std::uint32_t i = 0; i < count; ++i) {
        ParseNumber(number, p);
        dimensions += '[';
        dimensions += number;
        dimensions += ']';
    }
    if (StartsWith(p, "$$C")) {
        std::string qualifier;
        ParseArrayType(qualifier, p);
        // The qualifier belongs to the element and so goes before the brackets: "Y02$$CBD" gives
        // "char const [3]". The blank between them comes from ParseArrayType.
        dimensions = qualifier + dimensions;
    }
    std::string element;
    ParsePrimaryDataType(element, p);
    output = element + " " + dimensions;
}

void KUnmangler::ParseArrayType(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    Skip(p, 3);  // "$$C"
    // Each text that is not empty ends in a blank, unlike those of ParseCVQualification, because
    // it is put directly in front of other text.
    switch (*p) {
    case 'A': output.clear(); break;
    case 'B': output = "const "; break;
    case 'C': output = "volatile "; break;
    case 'D': output = "const volatile "; break;
    default: UNMANGLE_FAIL("Invalid CV Qualifiication in Array Type");
    }
    ++p;
}

void KUnmangler::ParseCVQualification(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    // Three groups of four letters repeat the same order: none, const, volatile, both. Which group
    // it was is not shown.
    switch (*p) {
    case 'A':
    case 'E':
    case 'I': output.clear(); break;
    case 'B':
    case 'F':
    case 'J': output = "const"; break;
    case 'C':
    case 'G':
    case 'K': output = "volatile"; break;
    case 'D':
    case 'H':
    case 'L': output = "const volatile"; break;
    default: UNMANGLE_FAIL("Invalid CV Qualification");
    }
    ++p;
}

void KUnmangler::ParseDataIndirectType(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    char code = *p;
    // Ordinary data; the codes below are for pointers to members and are followed by the class.
    if (code >= 'A' && code <= 'P') {
        ParseCVQualification(output, p);
        return;
    }
    const char *text = nullptr;
    // The groups of four go on past the alphabet: after Y and Z come 0 and 1.
    switch (code) {
    case 'Q':
    case 'U':
    case 'Y': text = ""; break;
    case 'R':
    case 'V':
    case 'Z': text = "const"; break;
    case 'S':
    case 'W':
    case '0': text = "volatile"; break;
    case 'T':
    case 'X':
    case '1': text = "const volatile"; break;
    default: UNMANGLE_FAIL("Invalid CV Qualificiations");
    }
    ++p;
    // A member pointee: the class is read and not shown.
    std::string scope;
    // The class must still be parsed and not skipped, as its names take numbers that later digits
    // count on. "PQA@@H" shows as "int *".
    ParseScope(scope, p);
    if (*p != '@')
        UNMANGLE_FAIL("Invalid Data Indirect Type");
    ++p;
    output = text;
}

void KUnmangler::ParseFunctionIndirectType(const char *&inMangledName)
{
    const char *&p = inMangledName;
    std::string scope;
    // 6 and 7 are plain functions. 8 and 9 are member functions, with class and qualifiers of
    // `this` to read; the codes with '_' have a base as well. In "P8A@@AEHH@Z" all of it is
    // dropped and "int (*)(int)" is left.
    switch (*p) {
    case '6':
    case '7': ++p; return;
    case '8':
    case '9':
        ++p;
        ParseScope(scope, p);
        if (*p != '@')
            UNMANGLE_FAIL("Invalid Function Indirect Type");
        ++p;
        ParseThisType(p);
        return;
    case '_':
        switch (p[1]) {
        case 'A':
        case 'B':
            p += 2;
            ParseBasedType(p);
            return;
        case 'C':
        case 'D':
            p += 2;
            ParseScope(scope, p);
            if (*p != '@')
                UNMANGLE_FAIL("Invalid Function Indirect Type");
            ++p;
            ParseThisType(p);
            ParseBasedType(p);
            return;
        default: UNMANGLE_FAIL("Invalid Function Indirect Type");
        }
    default: SkipOne(p); UNMANGLE_FAIL("Invalid Function Indirect Type");
    }
}

void KUnmangler::ParseEcsuType(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    const char *keyword = nullptr;
    switch (*p) {
    case 'T':
        keyword = "union ";
        ++p;
        break;
    case 'U':
        keyword = "struct ";
        ++p;
        break;
    case 'V':
        keyword = "class ";
        ++p;
        break;
    case 'W':
        ++p;
        // An enumeration has one digit before its name, which is read and not shown: "W4E@@" gives
        // "enum E".
        ParseEnumType(p);
        keyword = "enum ";
        break;
    default: UNMANGLE_FAIL("Invalid Ecsu Type");
    }
    std::string name;
    ParseEcsuName(name, p);
    output = keyword;
    output += name;
}

void KUnmangler::ParseEcsuName(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    std::string name;
    // A '?' is allowed only as the start of "?$", a template. "?$V@H@N@@" gives "N::V<int>".
    if (*p == '?') {
        if (p[1] != '$')
            UNMANGLE_FAIL("Invalid Ecsu Name");
        p += 2;
        ParseTemplateName(name, p);
    } else {
        ParseZname(name, p);
    }
    if (IsScope(p)) {
        std::string scope;
        ParseScope(scope, p);
        name.insert(0, scope);
    }
    // The name ends with its own '@' and the whole type with another, so "A@@" is the shortest
    // form for a class A.
    if (*p != '@')
        UNMANGLE_FAIL("Invalid Ecsu Name");
    ++p;
    output = std::move(name);
}

void KUnmangler::ParseEnumType(const char *&inMangledName)
{
    if (*inMangledName < '0' || *inMangledName > '7')
        UNMANGLE_FAIL("Invalid Enum Type");
    ++inMangledName;
}

void KUnmangler::ParseEcsuDataIndirectType(const char *&inMangledName)
{
    char code = *inMangledName;
    // One character is enough for A to L; M to P are followed by a base.
    if (code >= 'A' && code <= 'L') {
        ++inMangledName;
        return;
    }
    if (code >= 'M' && code <= 'P') {
        ++inMangledName;
        ParseBasedType(inMangledName);
        return;
    }
    UNMANGLE_FAIL("Invliad EcsuDataIndirectType");
}

// Reads what a based pointer is based on and shows none of it. Code 5 is followed by another code,
// hence the loop, and each round takes a character, so the text ends it.
void KUnmangler::ParseBasedType(const char *&inMangledName)
{
    const char *&p = inMangledName;
    for (;;) {
        char code = *p;
        if (!IsDigit(code))
            UNMANGLE_FAIL("Invalid Based Type");
        ++p;
        if (code == '5')
            continue;  // based on another based type
        if (code == '7') {
            std::string name;
            // The name is dropped, but ParseZname enters it into the name table, which keeps later
            // digits right.
            ParseZname(name, p);
        }
        return;
    }
}

void KUnmangler::ParseVcallModelType(const char *&inMangledName)
{
    char code = *inMangledName;
    if (code >= 'A' && code <= 'H') {
        ++inMangledName;
        return;
    }
    if (code >= 'I' && code <= 'L') {
        ++inMangledName;
        ParseBasedType(inMangledName);
        return;
    }
    UNMANGLE_FAIL("Invalid VcallModelType");
}

void KUnmangler::ParseVfTableType(std::string &output, const char *&inMangledName)
{
    const char *&p = inMangledName;
    ParseDataIndirectType(output, p);
    if (IsScope(p))
        ParseVpathName(p);
    if (*p != '@')
        UNMANGLE_FAIL("Invalid VfTableType");
    ++p;
    // The compiler's own tables end in '~', as its type descriptors do.
    if (*p == '~')
        ++p;
}

void KUnmangler::ParseVpathName(const char *&inMangledName)
{
    const char *&p = inMangledName;
    std::string scope;
    // One round for each base on the path to the table. Each scope has its own '@', and one more
    // closes the whole type.
    do {
        ParseScope(scope, p);
        if (*p != '@')
            UNMANGLE_FAIL("Invalid VpathName");
        ++p;
    } while (IsScope(p));
}

// ---------------------------------------------------------------------------
// C interface

extern "C" {

// Returns the buffer, or null when there is nothing to decode or the symbol is malformed. The
// buffer is written only at the very end, so a null result leaves it as it was. Text that is too
// long is cut. The catch clauses keep C++ exceptions from leaving through the C interface.
char *UnmangleX86_UnmangleSymbol(const char *symbol, char *buffer, std::size_t size, bool verbose, bool decoratedOnly,
                                 bool strip)
{
    try {
        std::string result;
        const char *s = symbol;
        // The import prefix is taken off first, so that the name behind it decodes like any other.
        if (std::strncmp(s, "__imp_", 6) == 0) {
            s += 6;
            result = "__declspec(dllimport) ";
        }
        if (*s == '?') {
            KUnmangler parser;
            std::string text;
            const char *cursor = s;
            parser.Unmangle(text, cursor, verbose);
            result += text;
        } else {
            // A caller that wants C++ names only gets null for a plain C name, even behind the
            // import prefix.
            if (decoratedOnly)
                return nullptr;
            std::string_view name(s);
            if (!name.empty() && (name[0] == '_' || name[0] == '@')) {
                std::size_t at = name.rfind('@');
                // Needs at least one character of name and nothing but digits after the last '@':
                // "_f@8" gives "__stdcall(8) f" and "@f@8" gives "__fastcall(8) f".
                if (at != std::string_view::npos && at >= 2 && at + 1 < name.size() &&
                    name.find_first_not_of("0123456789", at + 1) == std::string_view::npos &&
                    std::strstr(s, "??_R") == nullptr) {
                    result += name[0] == '_' ? "__stdcall(" : "__fastcall(";
                    result += name.substr(at + 1);
                    result += ") ";
                    name = name.substr(1, at - 1);
                }
            }
            // The same digits 3 to 5 as in ParseCallingConvention, here before a C name: "3@f"
            // gives "__3dcall f".
            if (name.size() >= 2 && name[1] == '@' && name[0] >= '3' && name[0] <= '5') {
                static const char *const kExtensions[] = {"__3dcall ", "__ssecall ", "__sse2call "};
                result += kExtensions[name[0] - '3'];
                name.remove_prefix(2);
            } else if (strip && !name.empty() && name[0] == '_') {
                name.remove_prefix(1);
            } else if (result.empty()) {
                return nullptr;
            }
            result += name;
        }
        CopyOut(result.data(), result.size(), buffer, size);
        return buffer;
    } catch (const KUnmanglerException &) {
        return nullptr;
    } catch (const std::exception &) {  // out of memory on a monstrous name
        return nullptr;
    }
}

void UnmangleX86_UnmangleToBuffer(const char *symbol, char *buffer, std::size_t size, bool verbose, bool strip)
{
    // The shared buffer is overwritten by the next call that uses it, so its text must be used or
    // copied before then, and calls from several threads must not overlap.
    if (buffer == nullptr) {
        buffer = gStaticBuffer;
        size = sizeof gStaticBuffer;
    }
    // A symbol that can't be decoded is copied as it stands, so the buffer holds text in either
    // case.
    if (UnmangleX86_UnmangleSymbol(symbol, buffer, size, verbose, false, strip) == nullptr)
        CopyOut(symbol, std::strlen(symbol), buffer, size);
}

// Unlike the buffer form, this one returns null when there is nothing to decode and copies
// nothing.
char *UnmangleX86_UnmangleToStatic(const char *symbol, bool verbose, bool strip)
{
    return UnmangleX86_UnmangleSymbol(symbol, gStaticBuffer, sizeof gStaticBuffer, verbose, false, strip);
}

char *UnmangleX86_UnmangleCppToStatic(const char *symbol, bool verbose)
{
    // With decoratedOnly set, plain C names give null here, even those with a calling convention
    // in them.
    return UnmangleX86_UnmangleSymbol(symbol, gStaticBuffer, sizeof gStaticBuffer, verbose, true, false);
}

char *UnmangleX86_UnmangleCppToBuffer(const char *symbol, char *buffer, std::size_t size, bool verbose)
{
    if (buffer == nullptr) {
        buffer = gStaticBuffer;
        size = sizeof gStaticBuffer;
    }
    // Plain C names count as a failure here, so they are copied unchanged.
    if (UnmangleX86_UnmangleSymbol(symbol, buffer, size, verbose, true, false) == nullptr)
        CopyOut(symbol, std::strlen(symbol), buffer, size);
    return buffer;
}

// Has three results: the symbol itself when it has no leading '?', the buffer when it was decoded
// and null when it is malformed.
const char *UnmangleX86_UnmangleDecorated(const char *symbol, char *buffer, std::size_t size, bool verbose)
{
    if (symbol[0] != '?')
        return symbol;
    if (buffer == nullptr) {
        buffer = gStaticBuffer;
        size = sizeof gStaticBuffer;
    }
    // "?AVA@B@@" (a type's name): the name starts after the type code.
    const char *cursor = symbol;
    // "?AVA@B@@" is read from "A@B@@" and gives "B::A". For "?A" alone the cursor stops on the NUL
    // and not behind it. Other symbols keep their '?', as in "?$V@H@N@@", which gives "N::V<int>".
    if (symbol[1] == 'A')
        cursor = symbol[2] != '\0' ? symbol + 3 : symbol + 2;
    try {
        KUnmangler parser;
        std::string text;
        parser.ParseQualifiedName(text, cursor, verbose);
        CopyOut(text.data(), text.size(), buffer, size);
        return buffer;
    } catch (const KUnmanglerException &) {
        return nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
}

const char *UnmangleX86_UnmangleDecoratedToStatic(const char *symbol, bool verbose)
{
    return UnmangleX86_UnmangleDecorated(symbol, gStaticBuffer, sizeof gStaticBuffer, verbose);
}

char *UnmangleX86_UnmangleDecoratedToBuffer(const char *symbol, char *buffer, std::size_t size, bool verbose)
{
    if (buffer == nullptr) {
        buffer = gStaticBuffer;
        size = sizeof gStaticBuffer;
    }
    // A symbol that comes back itself is copied too: the caller reads the buffer.
    if (UnmangleX86_UnmangleDecorated(symbol, buffer, size, verbose) != buffer)
        CopyOut(symbol, std::strlen(symbol), buffer, size);
    return buffer;
}

}  // extern "C"
