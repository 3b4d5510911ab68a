// Preprocessing tokens as parser tokens: identifiers looked up in the
// keyword table (whose entries switch on and off with the language
// options, checked token by token), numbers, character constants and
// string literals given their values and types.
#include "FrontEnd/Common/CPrepTokenConvert.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Adding, lookup and rehashing each index with name->hash % kKeywordBuckets, so a change to the
// index must be made in all three places.
constexpr std::uint32_t kKeywordBuckets = 8192;
KeywordEntry *gKeywords[kKeywordBuckets];

// Integral type codes of constants.
enum : std::int16_t {
    // The candidate lists in lexer_integer_suffix treat int and long alike as 4 bytes and long
    // long as 8.
    kTypeChar = 2,
    kTypeInt = 7,
    kTypeUInt = 8,
    kTypeLong = 9,
    kTypeULong = 10,
    kTypeLongLong = 11,
    kTypeULongLong = 12,
    kTypeFloat = 14,
    kTypeDouble = 16,
    kTypeLongDouble = 17,
};

// Returns -1 for any other character, including the terminating NUL, which is what stops the digit
// loops that carry no length.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Digits of the base from `p` into 64 bits; `overflow` notes a value that
// left them. Returns the first character that is no digit of the base.
const char *ReadDigits(const char *p, unsigned base, std::uint64_t *value, bool *overflow)
{
    std::uint64_t v = 0;
    for (;; ++p) {
        // The character is read as a hex digit whatever the base, and the comparison with the base
        // does the rest: an 'e' (14) ends a decimal number and a '9' ends an octal one.
        int d = HexDigit(*p);
        if (d < 0 || unsigned(d) >= base)
            break;
        // Tested before multiplying, since the product itself would wrap. In base 10,
        // 1844674407370955161 may still take a final 5, giving the 64-bit maximum, but a final 6
        // lowers the limit to 1844674407370955160 and sets the flag.
        if (v > (UINT64_MAX - unsigned(d)) / base)
            *overflow = true;
        v = v * base + unsigned(d);
    }
    *value = v;
    return p;
}

// Any size below 8 is judged as 4 bytes, so the limits are 2147483647 signed and 4294967295
// unsigned.
bool FitsSigned(std::uint64_t v, int size) { return size >= 8 ? v <= 0x7FFFFFFFFFFFFFFFull : v <= 0x7FFFFFFFull; }
bool FitsUnsigned(std::uint64_t v, int size) { return size >= 8 || v <= 0xFFFFFFFFull; }

// Leaves an int constant of value 0 after the error, so the token still has a type and a value.
// The callers set out->code to -1 beforehand.
void OutOfRange(const LexToken *token, Token *out)
{
    lexer_error(token, 55);
    out->integer = CInt64_FromLongLong(0);
    out->subCode = kTypeInt;
}

// The suffix of a floating constant at `p`; sets the type and rounds.
void FloatSuffix(const LexToken *token, Token *out, const char *p)
{
    // The value must already be in out->floating; only its precision and type are settled here.
    out->code = -2;
    char c = *p;
    // The end of the text counts as an 'f' suffix when float_constants is on, which is why the
    // pointer moves only if a character was really there.
    if (c == 'f' || c == 'F' || (c == 0 && copts.float_constants)) {
        out->subCode = kTypeFloat;
        // Going through float drops the precision a float cannot hold, so the constant has the
        // value it would have at run time.
        out->floating = double(float(out->floating));
        if (c)
            ++p;
    } else if (c == 'l' || c == 'L') {
        // Only the type code changes; the value stays a double.
        out->subCode = kTypeLongDouble;
        ++p;
    } else {
        out->subCode = kTypeDouble;
        // In strict mode a 'd' is not consumed and therefore reaches the check for leftover
        // characters below.
        if ((c == 'd' || c == 'D') && !copts.ANSI_strict)
            ++p;
    }
    if (*p) {
        lexer_error(token, 344);
        out->subCode = kTypeDouble;
    }
}

// Mantissa digits, 'p', exponent: at most 14 significant digits kept, the
// rest counted in the magnitude; truncated to 53 bits.
void HexFloat(const LexToken *token, Token *out, const char *p)
{
    // Worked example, 0x1.8p1: the digits give mantissa 0x18 with exponent -4, and p1 makes that
    // -3. The top bit is bit 4, so the biased exponent is 4 - 3 + 1023 = 1024 and the fraction is
    // one half, which is 3.0.
    std::uint64_t mantissa = 0;
    int kept = 0;
    long exponent = 0;  // binary exponent of the kept digits
    bool lost = false;
    bool point = false;
    for (;; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        int d = HexDigit(*p);
        if (d < 0)
            break;
        // Leading zeros use up none of the 14 digits, but after the point each one still divides
        // by 16. In 0x0.01p0 the skipped zero and the 1 bring the exponent to -8, which is 1/256.
        if (kept == 0 && d == 0) {
            if (point)
                exponent -= 4;
            continue;
        }
        // 14 digits are 56 bits, so the shift cannot push anything out of the 64-bit mantissa.
        if (kept < 14) {
            mantissa = (mantissa << 4) | unsigned(d);
            ++kept;
            if (point)
                exponent -= 4;
        } else {
            // A dropped zero loses nothing; a dropped digit before the point still scales the
            // number by 16, one after it does not.
            if (d)
                lost = true;
            if (!point)
                exponent += 4;
        }
    }
    out->code = -2;
    out->floating = 0.0;
    // The caller only knows that a 'p' occurs somewhere in the text, so it must be checked that it
    // directly follows the digits.
    if (*p != 'p' && *p != 'P') {
        lexer_error(token, 344);
        out->subCode = kTypeDouble;
        return;
    }
    ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9') {
        // No exponent digits: not a constant at all.
        lexer_error(token, 344);
        out->subCode = kTypeDouble;
        return;
    }
    long given = 0;
    // Further digits are skipped once the exponent reaches 100000, so it stays below 1000000 and
    // cannot overflow a long.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (given < 100000)
            given = given * 10 + (*p - '0');
    exponent += negative ? -given : given;
    // A zero mantissa has no top bit for the search below to find, so it keeps the 0.0 set
    // earlier, whatever its exponent.
    if (mantissa) {
        int top = 63;
        while (!(mantissa >> top))
            --top;
        // 14 digits that begin with F have their top bit at 55, so three bits are shifted out and
        // the exponent grows by 3 to keep the magnitude.
        if (top > 52) {
            int drop = top - 52;
            if (mantissa & ((std::uint64_t(1) << drop) - 1))
                lost = true;
            mantissa >>= drop;
            exponent += drop;
            top = 52;
        }
        // The top bit becomes the implicit leading 1 of the double, so its position adds to the
        // exponent; 1023 is the bias of the format.
        long biased = top + exponent + 1023;
        // Biased exponents 1 to 2046 are the normal doubles. Smaller values, which would need a
        // subnormal, and larger ones are both reported and become 0.0.
        if (biased <= 0 || biased >= 2047) {
            lexer_error(token, 55);
            out->floating = 0.0;
        } else {
            // A normal double holding the mantissa exactly: its bits are
            // written directly (the compiler needs no math library).
            std::uint64_t fraction = (mantissa << (52 - top)) & ((std::uint64_t(1) << 52) - 1);
            out->floating = std::bit_cast<double>((std::uint64_t(biased) << 52) | fraction);
        }
        if (lost && copts.extended_errorcheck)
            lexer_warning(token, 351);
    }
    // The suffix is read even after a range error, so the token still gets its type.
    FloatSuffix(token, out, p);
}

// Stores element `value` of `size` bytes, little-endian.
void PutElement(std::uint8_t *at, std::uint32_t value, std::uint32_t size)
{
    for (std::uint32_t i = 0; i < size; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

// The type code of a literal of `size` bytes (a string's: of one element)
// and whether a constant's value is sign-extended, as the compiler's hook
// says; without the hook, a plain char code and no sign extension.
std::int16_t LiteralCode(std::uint32_t size, bool isString, bool pascal, bool wide, bool *signExtend)
{
    std::int16_t code = kTypeChar;
    Type *type = nullptr;
    *signExtend = false;
    // The hook may overwrite the defaults set above. The Type it hands back is not used here, only
    // the code and the sign extension.
    if (auto hook = CPreprocessor_Callbacks()->literalType)
        hook(size, isString, pascal, wide, &code, &type, signExtend);
    return code;
}

}  // namespace

// Only the bucket heads are cleared; the entries themselves are not freed here.
void lexer_reset_keywords() { std::memset(gKeywords, 0, sizeof gKeywords); }

// Each entry keeps the row's option pointer and check function, not their results, so the option
// bytes must outlive the table.
void lexer_add_keywords(const KeywordRow *rows, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        NameNode *name = NameTable_GetName(rows[i].text);
        if (rows[i].code < -8192 || rows[i].code > 8191)
            CPreprocessor_InternalError(1, "keyword code outside 14 bits", __FILE__, "lexer_add_keywords", __LINE__);
        auto *entry = static_cast<KeywordEntry *>(Mem_GlobalAlloc(sizeof(KeywordEntry)));
        *entry = KeywordEntry{
            gKeywords[name->hash % kKeywordBuckets], name, rows[i].code, rows[i].mode, rows[i].option, rows[i].check};
        // Putting the entry at the head of the chain is what makes later rows win over earlier
        // ones of the same name.
        gKeywords[name->hash % kKeywordBuckets] = entry;
    }
}

void lexer_rehash_keywords()
{
    // Every bucket's chain is collected in order and re-entered from its end,
    // so that entries of one name keep their order.
    std::vector<KeywordEntry *> all;
    for (KeywordEntry *&head : gKeywords) {
        std::size_t first = all.size();
        for (KeywordEntry *e = head; e; e = e->next)
            all.push_back(e);
        // Insertion at the head turns an order round, so the chain is reversed first: A, B is
        // re-entered as B, then A, and A is in front again.
        std::reverse(all.begin() + std::ptrdiff_t(first), all.end());
        head = nullptr;
    }
    for (KeywordEntry *e : all) {
        // The text is read through the old name node, so the old names must still be readable when
        // this runs. Afterwards the entry points into the current table.
        e->name = NameTable_GetName(e->name->text);
        e->next = gKeywords[e->name->hash % kKeywordBuckets];
        gKeywords[e->name->hash % kKeywordBuckets] = e;
    }
}

// The option byte is read at each call, so a changed option takes effect with the next token.
// Modes 2 and 3 need a non-null option, mode 4 a non-null check.
bool kwcheck(const KeywordEntry *entry, NameNode *name)
{
    switch (entry->mode) {
    case 0: return true;
    case 1: return false;
    case 2: return *entry->option != 0;
    case 3: return *entry->option == 0;
    case 4: return entry->check(name->text, entry->code);
    default: CPreprocessor_InternalError(1, "unknown keyword check", __FILE__, "kwcheck", __LINE__); return false;
    }
}

std::int16_t lexer_keyword_code(NameNode *name)
{
    // Names are compared by pointer, so the caller must pass a node of the current name table. An
    // entry that is switched off is passed over, which lets an older entry of the same name apply.
    for (KeywordEntry *e = gKeywords[name->hash % kKeywordBuckets]; e; e = e->next)
        if (e->name == name && kwcheck(e, name))
            return e->code;
    return -3;
}

void lexer_integer_suffix(const LexToken *token, Token *out, const char *s, bool based)
{
    out->code = -1;
    bool isLong = false, isLongLong = false, isUnsigned = false;
    // In 0x1E+2 the E is taken as a hex digit and the digits end at the sign; if that arrives as
    // one token, this message is given for it.
    if (*s == '+' || *s == '-')
        lexer_error(token, 398, s);
    // The letters are taken one by one, so a second 'l' counts only with longlong on; otherwise it
    // is left over and reported as a bad suffix.
    if (*s == 'l' || *s == 'L') {
        isLong = true;
        ++s;
        if (*s == 'u' || *s == 'U') {
            isUnsigned = true;
            ++s;
        } else if (copts.longlong && (*s == 'l' || *s == 'L')) {
            isLongLong = true;
            ++s;
            if (*s == 'u' || *s == 'U') {
                isUnsigned = true;
                ++s;
            }
        }
    } else if (*s == 'u' || *s == 'U') {
        isUnsigned = true;
        ++s;
        if (*s == 'l' || *s == 'L') {
            isLong = true;
            ++s;
            if (copts.longlong && (*s == 'l' || *s == 'L')) {
                isLongLong = true;
                ++s;
            }
        }
    } else if ((*s == 'i' || *s == 'I') && s[1] == '6' && s[2] == '4' && copts.cpp_extensions && !copts.ANSI_strict &&
               copts.longlong) {
        isLong = isLongLong = true;
        s += 3;
    }
    std::uint64_t v = CInt64_GetULongLong(out->integer);
    // From 2^63 on no signed type can hold the value. Only a plain decimal constant under c9x with
    // longlong gets a diagnosis here; the others become unsigned silently and the candidate list
    // decides whether they fit.
    if (v >> 63) {
        if (isLong || isUnsigned || based || !copts.c9x || !copts.longlong) {
            isUnsigned = true;
        } else if (copts.ANSI_strict) {
            OutOfRange(token, out);
            return;
        } else {
            lexer_warning(token, 55);
            isUnsigned = true;
        }
    }
    // Checked after the range handling, so a constant can get both the range warning and the
    // suffix error.
    if (*s) {
        lexer_error(token, 343);
        out->subCode = kTypeInt;
        return;
    }
    // Candidates in order: type code, size, signedness.
    struct Candidate {
        std::int16_t code;
        int size;
        bool isSigned;
    };
    // Six is the longest list: an unsuffixed octal, hex or binary constant with longlong on and
    // c9x off takes all six integer types.
    Candidate list[6];
    int n = 0;
    auto add = [&](std::int16_t code, int size, bool isSigned) { list[n++] = Candidate{code, size, isSigned}; };
    if (isLongLong) {
        if (!copts.longlong) {
            OutOfRange(token, out);
            return;
        }
        if (!isUnsigned)
            add(kTypeLongLong, 8, true);
        add(kTypeULongLong, 8, false);
    } else if (!isLong && !isUnsigned) {
        // The decimal constant 3000000000 fits neither int nor long. With c9x and longlong it
        // becomes long long, otherwise unsigned long; written as 0xB2D05E00 it is already unsigned
        // int.
        add(kTypeInt, 4, true);
        if (based)
            add(kTypeUInt, 4, false);
        add(kTypeLong, 4, true);
        // This list can end at a signed type, because values with the top bit set were made
        // unsigned or rejected above.
        if (copts.c9x && copts.longlong) {
            add(kTypeLongLong, 8, true);
        } else {
            add(kTypeULong, 4, false);
            if (copts.longlong) {
                add(kTypeLongLong, 8, true);
                add(kTypeULongLong, 8, false);
            }
        }
    } else if (!isLong) {
        add(kTypeUInt, 4, false);
        add(kTypeULong, 4, false);
        if (copts.longlong)
            add(kTypeULongLong, 8, false);
    } else if (!isUnsigned) {
        add(kTypeLong, 4, true);
        add(kTypeULong, 4, false);
        if (copts.longlong) {
            add(kTypeLongLong, 8, true);
            add(kTypeULongLong, 8, false);
        }
    } else {
        add(kTypeULong, 4, false);
        if (copts.longlong)
            add(kTypeULongLong, 8, false);
    }
    // The first type that holds the value wins, so the order of the add calls is the language rule
    // itself.
    for (int i = 0; i < n; ++i) {
        if (list[i].isSigned ? FitsSigned(v, list[i].size) : FitsUnsigned(v, list[i].size)) {
            out->subCode = list[i].code;
            return;
        }
    }
    OutOfRange(token, out);
}

void lexer_convert_number(const LexToken *token, Token *out, bool asmNumbers)
{
    // The token's text comes with a length, while the readers below run to a NUL, hence the
    // terminated copy. The suffix and end pointers point into it and are valid only inside this
    // call.
    std::string copy(token->text ? token->text : "", token->text ? token->length : 0);
    const char *text = copy.c_str();
    const PrepCallbacks *hooks = CPreprocessor_Callbacks();
    if (asmNumbers && hooks && hooks->asmNumber) {
        const char *end = hooks->asmNumber(out, text);
        // The hook's result counts only if it consumed the whole spelling; otherwise the text is
        // read again as an ordinary number.
        if (end == text + copy.size())
            return;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    const char *suffix;
    bool based = false;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Must come before the integer reading, which would stop at the 'p' or at a point and take
        // the rest for a suffix.
        if (std::strpbrk(text + 2, "pP")) {
            HexFloat(token, out, text + 2);
            return;
        }
        suffix = ReadDigits(text + 2, 16, &value, &overflow);
        based = true;
    } else if (text[0] == '0' && (text[1] == 'b' || text[1] == 'B') && !copts.ANSI_strict) {
        suffix = ReadDigits(text + 2, 2, &value, &overflow);
        based = true;
    } else {
        const char *p = text;
        // All decimal digits are passed over before the base is known, so 09.5 is recognised as
        // floating although it begins like an octal number.
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.' || *p == 'e' || *p == 'E' || *p == 'f' || *p == 'F') {
            std::uint8_t fail = 0;
            double d = 0;
            const char *end = CMach_ParseFloat(text, &d, &fail);
            out->code = -2;
            out->floating = d;
            if (fail) {
                lexer_error(token, 55);
                out->floating = 0;
                out->subCode = kTypeDouble;
                return;
            }
            FloatSuffix(token, out, end);
            return;
        }
        // A plain 0 counts as octal too, which does not matter since it fits int. In 09 the octal
        // digits end at the 9, which is then reported as a bad suffix.
        based = text[0] == '0';
        suffix = ReadDigits(text, based ? 8 : 10, &value, &overflow);
    }
    out->code = -1;
    if (overflow) {
        // A value above 64 bits would otherwise wrap into a different number.
        OutOfRange(token, out);
        return;
    }
    out->integer = CInt64_FromULongLong(value);
    lexer_integer_suffix(token, out, suffix, based);
}

void parselit(const LexToken *token, Token *out)
{
    std::uint32_t elem;
    std::uint32_t maximum;
    // Codes -12 to -14 are strings and -9 to -11 character constants, with elements of 1, 2 and 4
    // bytes in each group.
    bool isString = token->code <= -12;
    switch (token->code) {
    case -9:
    case -12:
        elem = 1;
        maximum = 0xFF;
        break;
    case -10:
    case -13:
        elem = 2;
        maximum = 0xFFFF;
        break;
    case -11:
    case -14:
        elem = 4;
        maximum = 0xFFFFFFFF;
        break;
    default: CPreprocessor_InternalError(1, "not a literal", __FILE__, "parselit", __LINE__); return;
    }
    const char *p = token->text ? token->text : "";
    const char *end = p + (token->text ? token->length : 0);
    // An empty character constant is reported but still gets a type and the value 0; an empty
    // string is valid and passes on.
    if (!isString && p == end) {
        lexer_error(token, 1);
        bool signExtend;
        out->code = -1;
        out->subCode = LiteralCode(elem, false, false, token->code != -9, &signExtend);
        out->integer = CInt64_FromLongLong(0);
        return;
    }
    std::uint8_t *buffer = nullptr;
    std::uint32_t used = 0;  // elements
    bool pascal = false;
    if (isString) {
        // Each element comes from at least one source character, so one element per character plus
        // one for the terminator is enough.
        buffer = static_cast<std::uint8_t *>(Mem_GlobalAlloc((std::uint32_t(end - p) + 1) * elem));
        if (end - p >= 2 && p[0] == '\\' && p[1] == 'p') {
            pascal = true;
            p += 2;
            // The first element is kept free for the length, which is known only at the end.
            used = 1;
        }
    }
    std::uint64_t value = 0;
    std::uint32_t count = 0;
    // Characters enter from the right, so 'ab' becomes 0x6162. With more than 8 bytes the earliest
    // ones are shifted out at the top.
    auto shiftIn = [&](std::uint64_t v) {
        value = (elem >= 8 ? 0 : value << (8 * elem)) | v;
        ++count;
    };
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p++);
        // A backslash that is the last character has nothing to escape and is taken as itself.
        if (c != '\\' || p == end) {
            // Each source byte becomes one element, widened without sign, so multi-byte characters
            // are not combined here.
            if (isString)
                PutElement(buffer + used++ * elem, c, elem);
            else
                shiftIn(c);
            continue;
        }
        unsigned char e = static_cast<unsigned char>(*p++);
        // A backslash followed by this byte adds no element at all.
        if (e == 0x01)
            continue;
        std::uint64_t v = 0;
        switch (e) {
        case 'a': v = 7; break;
        case 'b': v = 8; break;
        case 'e': v = 27; break;
        case 'f': v = 12; break;
        // mpwc_newline swaps the values of \n and \r, so both lines must change together.
        case 'n': v = copts.mpwc_newline ? 13 : 10; break;
        case 'r': v = copts.mpwc_newline ? 10 : 13; break;
        case 't': v = 9; break;
        case 'v': v = 11; break;
        case '\\':
        case '\'':
        case '"':
        case '?': v = e; break;
        case 'x': {
            int digits = 0;
            // Takes as many hex digits as follow, so a letter such as 'b' right after the escape
            // still belongs to it; a value too large is caught by the maximum check.
            for (int d; p < end && (d = HexDigit(*p)) >= 0; ++p, ++digits)
                v = (v << 4) | unsigned(d);
            if (!digits)
                lexer_error(token, 1);
            break;
        }
        case 'u':
        case 'U': {
            int want = e == 'u' ? 4 : 8, digits = 0;
            // Stops after exactly 4 or 8 digits, so any digits after those are ordinary
            // characters; fewer are an error.
            for (int d; digits < want && p < end && (d = HexDigit(*p)) >= 0; ++p, ++digits)
                v = (v << 4) | unsigned(d);
            if (digits < want)
                lexer_error(token, 1);
            else if (copts.ANSI_strict && v < 0xA0 && v != 0x24 && v != 0x40 && v != 0x60)
                lexer_error(token, 347, unsigned(v));
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                v = e - '0';
                // At most three octal digits: \1012 is the character 65 followed by '2'.
                for (int i = 1; i < 3 && p < end && *p >= '0' && *p <= '7'; ++i)
                    v = v * 8 + unsigned(*p++ - '0');
            } else {
                // An unknown escape stands for the character itself, so \q gives 'q'; the options
                // only decide between an error, a warning and silence.
                v = e;
                const char spelled[2] = {char(e), 0};
                if (copts.c9x)
                    lexer_error(token, 333, spelled);
                else if (copts.extended_errorcheck)
                    lexer_warning(token, 333, spelled);
            }
            break;
        }
        // In a one-byte string \777 is 511, above 255, so it warns and is stored as 255.
        if (v > maximum)
            lexer_warning(token, 345);
        if (isString)
            PutElement(buffer + used++ * elem, std::uint32_t(v & maximum), elem);
        else
            shiftIn(v);
    }
    if (isString) {
        if (pascal) {
            // The length leaves out its own element: \pab is stored as 2, 'a', 'b' without a
            // terminator, while a plain "ab" gets a closing 0. Both use three elements.
            std::uint32_t n = used - 1;
            if (n > maximum) {
                lexer_error(token, 7);
                n = maximum;
            }
            PutElement(buffer, n, elem);
        } else {
            PutElement(buffer + used++ * elem, 0, elem);
        }
        out->code = token->code == -12 ? -4 : -5;
        bool signExtend;
        out->subCode = LiteralCode(elem, true, pascal, out->code == -5, &signExtend);
        out->text = reinterpret_cast<const char *>(buffer);
        // The length is in bytes and includes the terminator or length element; its top bit marks
        // a Pascal string and must be masked off before use.
        out->textLength = (used * elem) | (pascal ? 0x80000000u : 0);
        return;
    }
    // Only 1, 2, 4 or 8 characters and so on match an integer size. After the error only the
    // lowest set bit of the count is kept, so 6 becomes 2.
    if (count > 1 && (count & (count - 1))) {
        lexer_error(token, 1);
        count &= ~(count - 1);
    }
    std::uint32_t size = elem * count;
    if (size > 8) {
        lexer_error(token, 346);
        size = 8;
    }
    bool signExtend;
    std::int16_t type = LiteralCode(size, false, false, token->code != -9, &signExtend);
    // With sign extension '\xFF' of size 1 becomes -1, all 64 bits set; without it the value stays
    // 255.
    if (signExtend) {
        switch (size) {
        case 1: value = std::uint64_t(std::int64_t(std::int8_t(value))); break;
        case 2: value = std::uint64_t(std::int64_t(std::int16_t(value))); break;
        case 4: value = std::uint64_t(std::int64_t(std::int32_t(value))); break;
        case 8: break;
        default: CPreprocessor_InternalError(1, "character constant size", __FILE__, "parselit", __LINE__);
        }
    }
    out->code = -1;
    out->subCode = type;
    out->integer = CInt64_FromULongLong(value);
}

// Turns one lexer token into a parser token and returns its code; number and literal codes are
// replaced by the code of the value.
std::int16_t lexer_convert_token(const LexToken *token, Token *out, bool asmNumbers, bool lookUpKeywords)
{
    *out = Token{};
    out->pos = token->pos;
    out->flags1 = token->whiteBefore;
    out->flags2 = token->lineBreak;
    switch (token->code) {
    case -18:
    case -17:
    case -16:
    case -15: out->code = -6; break;
    case -14:
    case -13:
    case -12:
    case -11:
    case -10:
    case -9: parselit(token, out); break;
    case kLexNumber: lexer_convert_number(token, out, asmNumbers); break;
    case kLexIdentifier: {
        // Tokens without a name node are entered in the name table here, because the keyword
        // lookup compares nodes, not text.
        NameNode *name =
            token->name ? token->name
                        : NameTable_GetName(
                              std::string(token->text ? token->text : "", token->text ? token->length : 0).c_str());
        out->code = lookUpKeywords ? lexer_keyword_code(name) : -3;
        // The name is set only for identifiers; a recognised keyword is known by its code alone.
        if (out->code == -3)
            out->name = name;
        break;
    }
    default: out->code = token->code; break;
    }
    return out->code;
}
