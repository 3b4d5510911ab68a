/*
 * Turns source bytes into preprocessing tokens, one per call, while keeping the position, the
 * decoder and the file's line records in step. scanner_begin_text points scanner_State at a file
 * and chooses a decoder, whose unit kind then selects, through Dispatch, the Reader instance that
 * does the scanning. Inside Reader, Next resolves splices, trigraphs and universal character
 * names, Peek adds a short way for plain characters, and ReadToken builds tokens by the classes in
 * gCharClass. Calls share scanner_State and the single buffer gTokenText, so a token's text lasts
 * until the next read, and scans of other text save the state and put it back. scanner_init or
 * scanner_setup has to run first, because they build the tables and the default decoder.
 */
#include "FrontEnd/Common/CPrepScanner.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/CPrepScannerTables.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/SourceText.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

// The whole state is copied by plain assignment around nested scans. The copy shares the decoder
// pointer, so whoever saves the state must keep the nested scan from deleting that decoder. The
// decoder is owned by the state unless it is gDefaultDecoder.
ScannerState scanner_State;
// One bit for each adjacent pair of characters found in a punctuator, filled by scanner_setup.
// Pairs can share a bit, so a set bit means "perhaps" while a clear bit proves that no punctuator
// holds the pair.
std::uint8_t PunctPairFilter[kPunctPairFilterSize];

namespace {

// Bits of gCharClass, which combine freely. CC_EXTENDED marks characters accepted beyond the two
// range lists below, so that they can be diagnosed; CC_REPORTED is set while reading so that a
// character is diagnosed once; CC_HEADER_DELIM is switched on and off for '<' and '"' around
// header names; CC_NO_UCN marks values a universal character name should not spell.
enum : std::uint8_t {
    CC_IDENT = 1,
    CC_EXTENDED = 2,
    CC_COMBINING = 4,
    CC_REPORTED = 8,
    CC_DIGIT = 16,
    CC_HEADER_DELIM = 32,
    CC_NO_UCN = 128,
};

// Indexed by 16-bit characters, so a character above 0xFFFF must be tested for before the table is
// read.
std::uint8_t gCharClass[65536];
// Characters that open a comment running to the end of the line, besides the usual "//".
// scanner_reset clears them.
bool gCommentChar[256];
// The value 0 to 15 of a hexadecimal digit, and -1 for other bytes; a lookup needs an index below
// 256.
std::int8_t gHexValue[256];
// Byte classes for telling Japanese encodings apart: 1 and 2 are the first and second byte of an
// EUC pair, 4 and 8 the first and second byte of a Shift-JIS pair, 16 the EUC single shift 0x8E,
// and 32 a half-width katakana byte.
std::uint8_t gJapaneseClass[256];
bool gTablesBuilt = false;

TextDecoder8Bit *gDefaultDecoder = nullptr;
TextDecoderIconv *gJapaneseConverter = nullptr;
// Remembers a failed attempt too, so a system without either converter is asked once and not for
// each character decoded.
bool gJapaneseConverterTried = false;
std::string gDefaultEncoding;
// When set, the default encoding wins even over an encoding already recorded in the file;
// otherwise it serves files that have none.
bool gDefaultForced = false;
bool gHaveDefaultEncoding = false;

// The table shared by every host-converter decoder, and whose it is.
std::uint16_t gByteTable[256];
// The table is valid for one character set at a time. A decoder must compare this name with its
// own before it trusts an entry, and activate rebuilds the table when another decoder has taken it
// over.
std::string gByteTableCharset;
bool gByteTableBuilt = false;

// Receives the diagnostics. While it is null, Report drops them.
ScannerReportHook gReportHook = nullptr;

// The token text of the last token read.
std::string gTokenText;

// The result for undecodable input. Unicode assigns no character to 0xFFFF, and the value still
// fits the 16-bit entries of gByteTable, where it means "ask the converter".
constexpr std::uint32_t kBadChar = 0xFFFF;

using scanner_tables::Range;

// Identifier characters beyond ASCII: the major letter blocks of the
// standards' lists of characters allowed in identifiers.
const Range kIdentRanges[] = {
    {0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x01F5}, {0x01FA, 0x0217},
    {0x0250, 0x02A8}, {0x0384, 0x0384}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03CE},
    {0x03D0, 0x03D6}, {0x0401, 0x040C}, {0x040E, 0x044F}, {0x0451, 0x045C}, {0x045E, 0x0481}, {0x0490, 0x04C4},
    {0x0531, 0x0556}, {0x0561, 0x0587}, {0x05B0, 0x05B9}, {0x05D0, 0x05EA}, {0x05F0, 0x05F2}, {0x0621, 0x063A},
    {0x0640, 0x0652}, {0x0670, 0x06B7}, {0x0901, 0x0939}, {0x093E, 0x094D}, {0x0E01, 0x0E3A}, {0x0E40, 0x0E5B},
    {0x10A0, 0x10C5}, {0x10D0, 0x10F6}, {0x1100, 0x11F9}, {0x1E00, 0x1E9A}, {0x1E9B, 0x1E9B}, {0x1EA0, 0x1EF9},
    {0x1F00, 0x1FFC}, {0x207F, 0x207F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x312C}, {0x4E00, 0x9FA5},
    {0xAC00, 0xD7A3}, {0xF900, 0xFA2D}, {0xFB1F, 0xFB36}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}, {0xFF66, 0xFFBE},
    {0xFFC2, 0xFFC7}, {0xFFCA, 0xFFCF}, {0xFFD2, 0xFFD7}, {0xFFDA, 0xFFDC}, {0, 0},
};

// Digits beyond ASCII. The loops in BuildTables stop at a row whose first value is 0, so the
// closing row must stay last.
const Range kDigitRanges[] = {
    {0x0660, 0x0669}, {0x06F0, 0x06F9}, {0x0966, 0x096F}, {0x09E6, 0x09EF}, {0x0A66, 0x0A6F},
    {0x0AE6, 0x0AEF}, {0x0B66, 0x0B6F}, {0x0BE7, 0x0BEF}, {0x0C66, 0x0C6F}, {0x0CE6, 0x0CEF},
    {0x0D66, 0x0D6F}, {0x0E50, 0x0E59}, {0x0ED0, 0x0ED9}, {0x0F20, 0x0F29}, {0x1040, 0x1049},
    {0x1369, 0x1371}, {0x17E0, 0x17E9}, {0x1810, 0x1819}, {0, 0},
};

// The number is the one that MakeDecoder switches on; 0 asks for detection from the text.
struct EncodingRow {
    const char *name;
    int number;
};
// Searched from the top without regard to case. Several spellings share a number, and the names
// that give only the character set and no byte form map to 0, so that the text itself decides.
const EncodingRow kEncodingNames[] = {
    {"system", 1},       {"US-ASCII", 2},     {"ASCII", 2},      {"ANSI_X3.4-1968", 2}, {"ANSI_X3.4", 2},
    {"UTF-8", 3},        {"UTF8", 3},         {"UCS-2", 4},      {"UCS2", 4},           {"UTF-16", 4},
    {"UTF16", 4},        {"UCS-2LE", 5},      {"UCS2LE", 5},     {"UTF-16LE", 5},       {"UTF16LE", 5},
    {"UCS-2BE", 6},      {"UCS2BE", 6},       {"UTF-16BE", 6},   {"UTF16BE", 6},        {"UCS-4", 7},
    {"UCS4", 7},         {"UCS-4LE", 8},      {"UCS4LE", 8},     {"UCS-4BE", 9},        {"UCS4BE", 9},
    {"ISO-2022-JP", 10}, {"CSISO2022JP", 10}, {"ISO2022JP", 10}, {"CSSHIFTJIS", 11},    {"SHIFT-JIS", 11},
    {"SHIFT_JIS", 11},   {"SJIS", 11},        {"EUC-JP", 12},    {"EUCJP", 12},         {"10646-1:1993", 0},
    {"ISO-10646-1", 0},  {"ISO-10646", 0},    {"unicode", 0},
};

// Fills the tables once for the process. Functions that change or test a class call it first,
// since a later first build would clear their changes.
void BuildTables()
{
    if (gTablesBuilt)
        return;
    gTablesBuilt = true;
    std::memset(gHexValue, -1, sizeof gHexValue);
    for (int c = '0'; c <= '9'; ++c)
        gHexValue[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 0; c < 6; ++c) {
        gHexValue[U'A' + c] = static_cast<std::int8_t>(10 + c);
        gHexValue[U'a' + c] = static_cast<std::int8_t>(10 + c);
    }
    // In EUC the first and the second byte of a pair share the range 0xA1 to 0xFE, so both bits
    // are set together.
    for (int b = 0xA1; b <= 0xFE; ++b)
        gJapaneseClass[b] |= 1 | 2;
    // First bytes of Shift-JIS pairs lie in two blocks, 0x81 to 0x9F and 0xE0 to 0xEF; the gap
    // between them holds the one-byte half-width katakana.
    for (int b = 0x81; b <= 0x9F; ++b)
        gJapaneseClass[b] |= 4;
    for (int b = 0xE0; b <= 0xEF; ++b)
        gJapaneseClass[b] |= 4;
    // Second bytes of Shift-JIS pairs run from 0x40 to 0xFC without 0x7F, hence the two loops.
    for (int b = 0x40; b <= 0x7E; ++b)
        gJapaneseClass[b] |= 8;
    for (int b = 0x80; b <= 0xFC; ++b)
        gJapaneseClass[b] |= 8;
    gJapaneseClass[0x8E] |= 16;
    for (int b = 0xA1; b <= 0xDF; ++b)
        gJapaneseClass[b] |= 32;

    std::memset(gCharClass, 0, sizeof gCharClass);
    for (int c = '0'; c <= '9'; ++c)
        gCharClass[c] |= CC_DIGIT;
    for (int c = 'A'; c <= 'Z'; ++c)
        gCharClass[c] |= CC_IDENT;
    for (int c = 'a'; c <= 'z'; ++c)
        gCharClass[c] |= CC_IDENT;
    gCharClass[U'_'] |= CC_IDENT;
    for (const Range *r = kIdentRanges; r->first; ++r)
        for (std::uint32_t c = r->first; c <= r->last; ++c)
            gCharClass[c] |= CC_IDENT;
    // The test comes before the bits are set, so a character already taken from kIdentRanges does
    // not become CC_EXTENDED and is not diagnosed. This loop therefore has to follow the one over
    // kIdentRanges.
    for (const Range *r = scanner_tables::kLetterRanges; r->first; ++r)
        for (std::uint32_t c = r->first; c <= r->last; ++c)
            if (!(gCharClass[c] & CC_IDENT))
                gCharClass[c] |= CC_IDENT | CC_EXTENDED;
    for (const Range *r = kDigitRanges; r->first; ++r)
        for (std::uint32_t c = r->first; c <= r->last; ++c)
            if (!(gCharClass[c] & CC_DIGIT))
                gCharClass[c] |= CC_DIGIT | CC_EXTENDED;
    // Combining characters may continue an identifier, so they get CC_IDENT as well; CC_COMBINING
    // lets ReadIdentifier warn when one comes first.
    for (const Range *r = scanner_tables::kCombiningRanges; r->first; ++r)
        for (std::uint32_t c = r->first; c <= r->last; ++c) {
            if (!(gCharClass[c] & CC_IDENT))
                gCharClass[c] |= CC_IDENT | CC_EXTENDED;
            gCharClass[c] |= CC_COMBINING;
        }
    // The C rule for universal character names: nothing below 0xA0 except '$', '@' and '`', and no
    // surrogates.
    for (std::uint32_t c = 0; c <= 0x9F; ++c)
        if (c != '$' && c != '@' && c != '`')
            gCharClass[c] |= CC_NO_UCN;
    for (std::uint32_t c = 0xD800; c <= 0xDFFF; ++c)
        gCharClass[c] |= CC_NO_UCN;
    std::memset(gCommentChar, 0, sizeof gCommentChar);
}

void Report(int type, const std::uint8_t *start, const std::uint8_t *end, int number, va_list *args);

// ---- decoders -----------------------------------------------------------

std::uint16_t Get16(const std::uint8_t *p, bool big)
{
    // Built from single bytes, so p needs no alignment and the host's byte order does not matter.
    return big ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t Get32(const std::uint8_t *p, bool big)
{
    return big ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
               : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
}

// Decodes one UTF-8 sequence; `valid` tells whether it was well formed and
// `examined` where the examination ended.
std::uint32_t DecodeUTF8(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next, bool *valid,
                         const std::uint8_t **examined)
{
    *valid = true;
    std::uint8_t b = *p;
    // ASCII is complete in one byte; `examined` then points at that byte itself.
    if (b < 0x80) {
        *next = p + 1;
        *examined = p;
        return b;
    }
    // The first byte gives the length. The old five- and six-byte forms are accepted too; 0 marks
    // bytes that cannot begin a sequence, 0x80 to 0xBF, 0xFE and 0xFF.
    int length = b >= 0xC0 && b <= 0xDF   ? 2
                 : b >= 0xE0 && b <= 0xEF ? 3
                 : b >= 0xF0 && b <= 0xF7 ? 4
                 : b >= 0xF8 && b <= 0xFB ? 5
                 : b >= 0xFC && b <= 0xFD ? 6
                                          : 0;
    if (length && end - p >= length) {
        // The mask keeps the payload bits of the first byte. For E2 82 AC the length is 3 and the
        // mask 0x0F, leaving 2; the next byte makes it 0x82, and the last makes 0x82 * 64 + 0x2C =
        // 0x20AC, the euro sign.
        std::uint32_t value = b & (0x7F >> length);
        int i = 1;
        for (; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                break;
            value = value << 6 | (p[i] & 0x3F);
        }
        if (i == length) {
            // The smallest value that needs each length, indexed by the length. A lower value is
            // an overlong form: C0 80 gives 0, which is below 0x80.
            static const std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
            *next = p + length;
            *examined = p + length - 1;
            // Overlong forms and encoded surrogates have the right shape, so the whole sequence is
            // consumed and replaced by kBadChar. Sequences of the wrong shape take the other way
            // out, below.
            if (value < kMinimum[length] || (length == 3 && value >= 0xD800 && value <= 0xDFFF)) {
                *valid = false;
                return kBadChar;
            }
            return value;
        }
        *examined = p + i < end ? p + i : end - 1;
    } else {
        *examined = length ? end - 1 : p;
    }
    *valid = false;
    *next = p + 1;
    // A malformed sequence gives its first byte as the character and advances by one, so the bytes
    // after it are examined afresh and a stray Latin-1 byte keeps its value.
    return b;
}

// Output is fixed to little-endian UCS-4, which is why results are read with Get32(out, false).
iconv_t OpenConverter(const char *name) { return iconv_open("UCS-4LE", name); }

// A decoder over the host's converter, owned by the caller, or null when the host does not know
// the name. The shared byte table is rebuilt if it belongs to another character set.
TextDecoderIconv *MakeIconv(const char *name)
{
    iconv_t handle = OpenConverter(name);
    if (handle == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    auto *decoder = new TextDecoderIconv(name, handle);
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    if (!gByteTableBuilt || gByteTableCharset != name) {
        gByteTableCharset = name;
        decoder->build_table();
        gByteTableBuilt = true;
    }
    return decoder;
}

// The converter behind TextDecoderJapanese, opened at first use and kept until scanner_term. Null
// when the host offers neither name, in which case Japanese pairs decode to kBadChar.
TextDecoderIconv *JapaneseConverter()
{
    if (!gJapaneseConverter && !gJapaneseConverterTried) {
        gJapaneseConverterTried = true;
        // Names with static storage: the decoder keeps the pointer.
        iconv_t h = OpenConverter("EUC-JP");
        if (h != reinterpret_cast<iconv_t>(-1)) {
            gJapaneseConverter = new TextDecoderIconv("EUC-JP", h);
        } else if ((h = OpenConverter("SHIFT-JIS")) != reinterpret_cast<iconv_t>(-1)) {
            gJapaneseConverter = new TextDecoderIconv("SHIFT-JIS", h);
        }
    }
    return gJapaneseConverter;
}

}  // namespace

// The plain form: a byte is its own character. At the end it returns 0 and leaves `next` at p, a
// convention the other decoders follow, so a caller can tell the end from progress.
std::uint32_t TextDecoder::decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next)
{
    if (p >= end) {
        *next = p;
        return 0;
    }
    *next = p + 1;
    return *p;
}

const std::uint8_t *TextDecoderUTF8::skip_byte_order_mark(const std::uint8_t *p, const std::uint8_t *end)
{
    // The comparison is strict, so the mark is skipped only when at least one byte follows it.
    if (end - p > 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return p + 3;
    return p;
}

std::uint32_t TextDecoderUTF8::decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next)
{
    if (p >= end) {
        *next = p;
        return 0;
    }
    bool valid;
    const std::uint8_t *examined;
    std::uint32_t c = DecodeUTF8(p, end, next, &valid, &examined);
    if (!valid) {
        ScannerState &s = scanner_State;
        // The same bytes are decoded repeatedly, since Peek reads ahead without moving the cursor.
        // The warning is given only when the examination got further than the last reported place,
        // which keeps one bad sequence to one warning.
        if (!s.utf8ReportedUpTo || examined > s.utf8ReportedUpTo) {
            s.utf8ReportedUpTo = examined;
            scanner_warning(p, examined + 1, 354);
        }
    }
    return c;
}

const std::uint8_t *TextDecoderUTF16::skip_byte_order_mark(const std::uint8_t *p, const std::uint8_t *end)
{
    if (end - p > 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE)))
        return p + 2;
    return p;
}

std::uint32_t TextDecoderUTF16::decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next)
{
    if (p >= end) {
        *next = p;
        return 0;
    }
    // A single byte left over at the end is no unit; it is consumed whole so that reading still
    // advances.
    if (end - p < 2) {
        *next = end;
        return kBadChar;
    }
    std::uint32_t c = Get16(p, big_);
    *next = p + 2;
    // A high surrogate is joined only with a low surrogate right after it; otherwise the unit is
    // returned as it stands and two bytes are consumed.
    if (c >= 0xD800 && c <= 0xDBFF && end - p >= 4) {
        std::uint32_t low = Get16(p + 2, big_);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            *next = p + 4;
            // The constant is 0xD800 * 1024 + 0xDC00 - 0x10000, so one subtraction removes both
            // surrogate bases and adds the offset. D83D DE00 gives 0x360F400 + 0xDE00 - 0x35FDC00
            // = 0x1F600.
            return c * 1024 + low - 0x35FDC00;
        }
    }
    return c;
}

const std::uint8_t *TextDecoderUCS4::skip_byte_order_mark(const std::uint8_t *p, const std::uint8_t *end)
{
    if (end - p > 4 && ((p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) ||
                        (p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0)))
        return p + 4;
    return p;
}

std::uint32_t TextDecoderUCS4::decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next)
{
    if (p >= end) {
        *next = p;
        return 0;
    }
    // One to three bytes left over at the end cannot form a unit and are consumed together as one
    // bad character.
    if (end - p < 4) {
        *next = end;
        return kBadChar;
    }
    *next = p + 4;
    return Get32(p, big_);
}

// Records the bytes that stand for a character by themselves. First bytes of longer sequences keep
// kBadChar and go through decode_char's slow way each time. ASCII is entered directly, without
// asking the converter.
void TextDecoderTable::build_table()
{
    for (int b = 0; b < 128; ++b)
        gByteTable[b] = static_cast<std::uint16_t>(b);
    // This has to come before the loop below: the table may already carry this decoder's name, and
    // an old entry would then be returned by decode_char in place of a conversion.
    for (int b = 128; b < 256; ++b)
        gByteTable[b] = kBadChar;
    // The converter is given exactly one byte. An incomplete sequence or a character beyond 16
    // bits fails the test and leaves the entry as it was.
    for (int b = 128; b < 256; ++b) {
        std::uint8_t one = static_cast<std::uint8_t>(b);
        const std::uint8_t *next;
        std::uint32_t c = decode_char(&one, &one + 1, &next);
        if (next == &one + 1 && c != kBadChar && c < 0x10000)
            gByteTable[b] = static_cast<std::uint16_t>(c);
    }
}

TextDecoderIconv::~TextDecoderIconv() { iconv_close(static_cast<iconv_t>(handle_)); }

// Called when reading returns to a text whose decoder was set aside, because a decoder used in
// between may have filled the shared table for its own character set.
void TextDecoderIconv::activate()
{
    if (!gByteTableBuilt || gByteTableCharset != name_) {
        gByteTableCharset = name_;
        build_table();
        gByteTableBuilt = true;
    }
}

std::uint32_t TextDecoderIconv::decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next)
{
    if (p >= end) {
        *next = p;
        return 0;
    }
    // The short way for single-byte characters. The name is compared at each call because the
    // table can change hands between two calls.
    if (gByteTableBuilt && gByteTableCharset == name_ && gByteTable[*p] != kBadChar) {
        *next = p + 1;
        return gByteTable[*p];
    }
    char *in = reinterpret_cast<char *>(const_cast<std::uint8_t *>(p));
    std::size_t inLeft = static_cast<std::size_t>(end - p);
    std::uint8_t out[4];
    char *outPtr = reinterpret_cast<char *>(out);
    // The buffer holds exactly one UCS-4 character, so the converter stops after the first one and
    // normally reports E2BIG. Success is therefore judged by the buffer being full, not by the
    // return value, and `in` has moved past the bytes used.
    std::size_t outLeft = sizeof out;
    std::size_t r = iconv(static_cast<iconv_t>(handle_), &in, &inLeft, &outPtr, &outLeft);
    if (outLeft == 0) {
        *next = reinterpret_cast<const std::uint8_t *>(in);
        return Get32(out, false);
    }
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
        // Returns the converter to its initial state, so that a bad sequence does not affect the
        // next character; one byte is then skipped.
        iconv(static_cast<iconv_t>(handle_), nullptr, nullptr, nullptr, nullptr);
        *next = p + 1;
        return kBadChar;
    }
    *next = p + 1;
    return kBadChar;
}

// Maps a JIS row and cell, given as two 7-bit codes, by setting the high bit of both, which is
// their EUC-JP form: 0x2422 becomes A4 A2, the hiragana U+3042. The state is reset after each
// call, so calls do not depend on one another.
std::uint32_t TextDecoderIconv::map_code(std::uint16_t code)
{
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>((code >> 8) + 0x80), static_cast<std::uint8_t>(code + 0x80)};
    char *in = reinterpret_cast<char *>(bytes);
    std::size_t inLeft = 2;
    std::uint8_t out[4];
    char *outPtr = reinterpret_cast<char *>(out);
    std::size_t outLeft = sizeof out;
    iconv(static_cast<iconv_t>(handle_), &in, &inLeft, &outPtr, &outLeft);
    iconv(static_cast<iconv_t>(handle_), nullptr, nullptr, nullptr, nullptr);
    // Both counts must be 0: the pair was used completely and gave one whole character.
    if (inLeft == 0 && outLeft == 0)
        return Get32(out, false);
    return kBadChar;
}

// Consumes consecutive escape sequences at p and updates the mode: ESC ( B gives 1, ESC ( J gives
// 2, ESC $ @ and ESC $ B give 3, the two-byte mode, and other finals after these openings give 0.
// An escape of another kind stays in the text.
void TextDecoderJapanese::skip_escapes(const std::uint8_t *&p, const std::uint8_t *end, std::uint8_t &mode)
{
    while (end - p >= 3 && p[0] == 0x1B) {
        if (p[1] == '(')
            mode = p[2] == 'J' ? 2 : p[2] == 'B' ? 1 : 0;
        else if (p[1] == '$')
            mode = (p[2] == '@' || p[2] == 'B') ? 3 : 0;
        else
            break;
        p += 3;
    }
    // The caller's mode replaces the decoder's own even when no escape was found. The mode travels
    // in ScannerPos, so going back to an earlier position also brings back the mode that was valid
    // there.
    mode_ = mode;
}

std::uint32_t TextDecoderJapanese::decode_char(const std::uint8_t *p, const std::uint8_t *end,
                                               const std::uint8_t **next)
{
    TextDecoderIconv *converter = JapaneseConverter();
    // Without a converter the pair is still consumed by the callers, with kBadChar as its value.
    auto map = [&](unsigned row, unsigned cell) -> std::uint32_t {
        return converter ? converter->map_code(static_cast<std::uint16_t>((row & 0xFF) << 8 | (cell & 0xFF)))
                         : kBadChar;
    };
    // Escapes directly before the character are skipped first, so `next` lies beyond them as well
    // as the character.
    if (variant_ == ISO2022JP) {
        std::uint8_t mode = mode_;
        skip_escapes(p, end, mode);
    }
    if (p >= end) {
        *next = p;
        return 0;
    }
    std::uint8_t b0 = p[0];
    *next = p + 1;
    switch (variant_) {
    case ISO2022JP:
        // A line end returns the text to the one-byte mode, so a missing escape spoils no more
        // than its own line.
        if (b0 == '\r' || b0 == '\n') {
            mode_ = 0;
            return b0;
        }
        // Half-width katakana lie in the same order in both sets: 0xA1 becomes U+FF61 and 0xDF
        // becomes U+FF9F.
        if (b0 >= 0xA1 && b0 <= 0xDF)
            return 0xFF61 + (b0 - 0xA1);
        // The second byte must not be a line end, or a cut-off pair would swallow it and upset the
        // line count.
        if (mode_ == 3 && end - p >= 2 && p[1] != '\r' && p[1] != '\n') {
            *next = p + 2;
            return map(b0, p[1]);
        }
        return b0;
    case EUCJP:
        if (b0 >= 0xA1 && b0 <= 0xFE && end - p >= 2) {
            if (p[1] >= 0xA1 && p[1] <= 0xFE) {
                *next = p + 2;
                // The high bits are taken off because map_code expects 7-bit codes and puts them
                // back.
                return map(b0 - 0x80, p[1] - 0x80);
            }
            return kBadChar;
        }
        // 0x8E shifts just the next byte into the half-width katakana.
        if (b0 == 0x8E && end - p >= 2) {
            if (p[1] >= 0xA1 && p[1] <= 0xDF) {
                *next = p + 2;
                return 0xFF61 + (p[1] - 0xA1);
            }
            return kBadChar;
        }
        return b0;
    case ShiftJIS:
        if ((gJapaneseClass[b0] & 4) && end - p >= 2) {
            std::uint8_t b1 = p[1];
            if (!(gJapaneseClass[b1] & 8))
                return kBadChar;
            // Folds a Shift-JIS pair into a JIS row and cell; one first byte covers two rows, and
            // a second byte above 0x9E selects the latter. For 82 A0, 2 * 130 + 31 is 291, or 0x23
            // after the mask; the second byte raises it to 0x24 and gives cell 160 - 126 = 0x22,
            // so the code is 0x2422.
            unsigned row = (b0 <= 0xDF ? 2u * b0 + 31 : 2u * b0 - 97) & 0xFF;
            unsigned cell;
            if (b1 > 0x9E) {
                ++row;
                cell = b1 - 126;
            } else {
                // 0x7F is never a second byte, so cells from 0x80 on are one lower. For 83 41 the
                // row is 0x25 and the cell 65 - 31 = 0x22.
                cell = b1 - 31u - (b1 >= 0x80 ? 1 : 0);
            }
            *next = p + 2;
            return map(row, cell);
        }
        if (b0 >= 0xA1 && b0 <= 0xDF)
            return 0xFF61 + (b0 - 0xA1);
        return b0;
    }
    return b0;
}

// ---- encodings ------------------------------------------------------------

int scanner_encoding_number(const char *name)
{
    // The result is a number for scanner_init_decoder: 0 asks for detection, and -1 means the name
    // is not listed here, though the host's converter may still know it.
    if (!name)
        return -1;
    if (!std::strcmp(name, "unknown"))
        return 0;
    if (!std::strcmp(name, "system"))
        return 1;
    for (const EncodingRow &row : kEncodingNames)
        if (!strcasecmp(row.name, name))
            return row.number;
    return -1;
}

// A new decoder for a character set name, owned by the caller; with a null name, the one of the
// current locale. Null when the host has no converter for the name, with a warning if `report` is
// set.
TextDecoder *getdecoder(const char *name, bool report)
{
    if (!name) {
        name = nl_langinfo(CODESET);
        if (!name)
            CPreprocessor_InternalError(1, nullptr, __FILE__, "getdecoder", __LINE__);
    }
    // Matches by parts of the name, because systems spell the ASCII set differently,
    // ANSI_X3.4-1968 for example.
    if (!std::strcmp(name, "C") || !std::strcmp(name, "POSIX") ||
        (std::strstr(name, "US") && std::strstr(name, "ASCII")) ||
        (std::strstr(name, "ANSI") && std::strstr(name, "1968")))
        return new TextDecoder8Bit;
    // The hyphen is required here; a spelling such as "utf8" goes on to the host's converter
    // instead.
    if ((std::strstr(name, "UTF") || std::strstr(name, "utf")) && std::strstr(name, "-8"))
        return new TextDecoderUTF8;
    if (TextDecoderIconv *decoder = MakeIconv(name))
        return decoder;
    if (report)
        scanner_warning(nullptr, nullptr, 331, name);
    return nullptr;
}

// Guesses an encoding number from the bytes alone. Evidence is taken in order of strength: wide
// byte-order marks, the pattern of zero bytes, the UTF-8 mark and then, only if `multibyteaware`,
// the statistics of multibyte sequences. With nothing found the answer is 2, plain bytes.
int scanner_detect_encoding(const std::uint8_t *text, const std::uint8_t *end, bool multibyteaware)
{
    std::size_t size = static_cast<std::size_t>(end - text);
    // The four-byte marks come first, since FF FE 00 00 also begins with the UTF-16 mark FF FE.
    if (size >= 4 && text[0] == 0 && text[1] == 0 && text[2] == 0xFE && text[3] == 0xFF)
        return 9;
    if (size >= 4 && text[0] == 0xFF && text[1] == 0xFE && text[2] == 0 && text[3] == 0)
        return 8;
    if (size >= 2 && text[0] == 0xFE && text[1] == 0xFF)
        return 6;
    if (size >= 2 && text[0] == 0xFF && text[1] == 0xFE)
        return 5;
    // A sample of 256 bytes is enough to show the zero pattern of wide text.
    std::size_t examined = size < 256 ? size : 256;
    std::size_t zeros = 0, even = 0, odd = 0, mod0 = 0, mod3 = 0;
    for (std::size_t i = 0; i < examined; ++i) {
        if (text[i])
            continue;
        ++zeros;
        ++(i % 2 ? odd : even);
        if (i % 4 == 0)
            ++mod0;
        if (i % 4 == 3)
            ++mod3;
    }
    // One zero byte proves nothing, so at least two are required.
    if (examined > 1 && zeros > 1) {
        // ASCII characters stored in four bytes are three quarters zeros, in two bytes one half,
        // so more than half means UCS-4. Zeros gathering at offset 0 of each group rather than 3
        // mean the high byte comes first.
        if (zeros * 2 > examined)
            return mod0 > mod3 ? 9 : 8;
        // In "A", 0, "B", 0 the zeros lie at the odd offsets, so the low byte comes first and the
        // answer is 5.
        return even > odd ? 6 : 5;
    }
    if (size > 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
        return 3;
    if (!multibyteaware)
        return 2;
    // Text that is valid UTF-8 with any multibyte sequence is UTF-8: the
    // Japanese pair tests below would also match accented Latin letters.
    {
        bool anyMultibyte = false;
        bool allValid = true;
        for (const std::uint8_t *p = text; p < end && allValid;) {
            if (*p < 0x80) {
                ++p;
                continue;
            }
            bool valid;
            const std::uint8_t *next;
            const std::uint8_t *examinedTo;
            // Calls the bare decoding function and not a decoder object, since a guess must give
            // no warnings.
            DecodeUTF8(p, end, &next, &valid, &examinedTo);
            if (!valid)
                allValid = false;
            anyMultibyte = true;
            p = next;
        }
        if (allValid && anyMultibyte)
            return 3;
    }
    // Weights in favour of each encoding, counted in bytes. A family is accepted at once when its
    // weight passes 7, so four matching pairs settle it; shorter evidence is compared after the
    // loop.
    std::uint32_t euc = 0, sjis = 0, utf8 = 0, other = 0;
    for (const std::uint8_t *p = text; p < end;) {
        std::uint8_t b0 = *p;
        if (p + 1 < end) {
            std::uint8_t b1 = p[1];
            // The weight grows inside the condition, so a pair that matches both families counts
            // for both, and EUC is the first to be accepted when they reach the limit together.
            if ((gJapaneseClass[b0] & 1) && (gJapaneseClass[b1] & 2) && (euc += 2) > 7)
                return 12;
            if ((gJapaneseClass[b0] & 4) && (gJapaneseClass[b1] & 8) && (sjis += 2) > 7)
                return 11;
            // ESC $ @ and ESC $ B switch to two-byte characters in ISO-2022-JP, so a single one
            // decides.
            if (b0 == 0x1B) {
                if (b1 == '$' && p + 2 < end) {
                    if (p[2] == '@' || p[2] == 'B')
                        return 10;
                    p += 3;
                    continue;
                }
                ++p;
                continue;
            }
        }
        if (b0 < 0x80) {
            ++p;
            continue;
        }
        bool valid;
        const std::uint8_t *next;
        const std::uint8_t *examinedTo;
        DecodeUTF8(p, end, &next, &valid, &examinedTo);
        // A valid sequence is stepped over whole, while other high bytes advance by one, so the
        // pair tests above see overlapping pairs.
        if (valid && next - p > 1) {
            utf8 += static_cast<std::uint32_t>(next - p);
            if (utf8 > 7)
                return 3;
            p = next;
        } else {
            // Eight unexplained high bytes with no evidence for a known family point to the
            // encoding of the system.
            if (++other > 7 && !euc && !sjis && !utf8)
                return 1;
            ++p;
        }
    }
    // The bitwise OR is at least as large as the largest of the counts, so `other` wins only if it
    // exceeds each of them.
    if ((utf8 | sjis | euc) < other)
        return 1;
    if ((sjis | euc) < utf8)
        return 3;
    // A tie with any evidence at all goes to Shift-JIS.
    if (euc > sjis)
        return 12;
    if (sjis)
        return 11;
    return 2;
}

namespace {

// Creates the decoder for an encoding number. For 4 and 7, whose byte order is open, a mark
// decides and is consumed by moving *pos; the other numbers leave *pos alone. The result can be
// null when the host has no converter, and the callers then fall back to plain bytes.
TextDecoder *MakeDecoder(int n, const std::uint8_t **pos)
{
    ScannerState &s = scanner_State;
    std::size_t size = static_cast<std::size_t>(s.textEnd - *pos);
    const std::uint8_t *p = *pos;
    switch (n) {
    case 1: return getdecoder(nullptr, true);
    case 2: return new TextDecoder8Bit;
    case 3: return new TextDecoderUTF8;
    case 4:
        if (size > 2) {
            if (p[0] == 0xFE && p[1] == 0xFF) {
                *pos = p + 2;
                return new TextDecoderUTF16(true);
            }
            if (p[0] == 0xFF && p[1] == 0xFE) {
                *pos = p + 2;
                return new TextDecoderUTF16(false);
            }
            // With no mark, a first byte of 0 suggests an ASCII character stored high byte first.
            return new TextDecoderUTF16(p[0] == 0);
        }
        return new TextDecoderUTF16(true);
    case 5: return new TextDecoderUTF16(false);
    case 6: return new TextDecoderUTF16(true);
    case 7:
        if (size > 4) {
            if (p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) {
                *pos = p + 4;
                return new TextDecoderUCS4(true);
            }
            if (p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) {
                *pos = p + 4;
                return new TextDecoderUCS4(false);
            }
            // Three leading zeros are an ASCII character stored high byte first.
            return new TextDecoderUCS4(p[0] == 0 && p[1] == 0 && p[2] == 0);
        }
        return new TextDecoderUCS4(false);
    case 8: return new TextDecoderUCS4(false);
    case 9: return new TextDecoderUCS4(true);
    case 10:
        // The escapes of this encoding are followed by TextDecoderJapanese itself, and the host's
        // converter serves only to map the characters.
        if (JapaneseConverter())
            return new TextDecoderJapanese(TextDecoderJapanese::ISO2022JP);
        return nullptr;
    case 11:
        // The host's own converter is preferred; TextDecoderJapanese takes the bytes apart itself
        // when the host lacks this name but the Japanese converter could be opened.
        if (TextDecoder *d = getdecoder("SHIFT-JIS", false))
            return d;
        if (JapaneseConverter())
            return new TextDecoderJapanese(TextDecoderJapanese::ShiftJIS);
        return nullptr;
    case 12:
        if (TextDecoder *d = getdecoder("EUC-JP", false))
            return d;
        if (JapaneseConverter())
            return new TextDecoderJapanese(TextDecoderJapanese::EUCJP);
        return nullptr;
    }
    return nullptr;
}

// Takes ownership of the decoder and frees the one it replaces, unless that is the shared default
// or the same object. Null installs plain bytes.
void InstallDecoder(TextDecoder *decoder)
{
    ScannerState &s = scanner_State;
    if (s.decoder && s.decoder != gDefaultDecoder && s.decoder != decoder)
        delete s.decoder;
    if (!decoder)
        decoder = new TextDecoder8Bit;
    s.decoder = decoder;
    // The unit size, kind and shift flag are copied into the state because Dispatch and Reader
    // consult them there; changing the decoder without these three would read the text with the
    // wrong unit.
    s.unitSize = static_cast<std::uint8_t>(decoder->unit_size());
    s.unitKind = decoder->unit_kind();
    s.hasShiftState = decoder->has_shift_state();
    // Must follow the installation, since the mark's form depends on the decoder. The cursor may
    // already be past a mark that MakeDecoder consumed.
    s.cur.pos = decoder->skip_byte_order_mark(s.cur.pos, s.textEnd);
}

}  // namespace

// Chooses the decoder for the text from the cursor on; 0 detects it. It needs textEnd and the
// cursor to be set already.
void scanner_init_decoder(int n)
{
    ScannerState &s = scanner_State;
    // A number out of range is reported as an internal error and then treated as plain bytes.
    if (n < 0 || n > 12) {
        CPreprocessor_InternalError(1, nullptr, __FILE__, "scanner_init_decoder", __LINE__);
        n = 2;
    }
    if (n == 0)
        n = scanner_detect_encoding(s.cur.pos, s.textEnd, copts.multibyteaware != 0);
    s.encoding = static_cast<std::uint8_t>(n);
    const std::uint8_t *pos = s.cur.pos;
    TextDecoder *decoder = MakeDecoder(n, &pos);
    s.cur.pos = pos;
    // InstallDecoder will put in plain bytes for a null decoder, so the recorded number has to say
    // the same.
    if (!decoder)
        s.encoding = 2;
    InstallDecoder(decoder);
}

void scanner_set_default_encoding(const char *name, bool forced)
{
    gHaveDefaultEncoding = name != nullptr;
    gDefaultEncoding = name ? name : "";
    gDefaultForced = forced;
}

// Switches the current text to a named encoding. A null name returns to the file's recorded
// encoding, or to detection if it has none. False means the name is unknown, and the decoder in
// use then stays as it was.
bool scanner_set_encoding(const char *name)
{
    ScannerState &s = scanner_State;
    if (!name) {
        scanner_init_decoder(s.file && s.file->encoding ? s.file->encoding : 0);
        return true;
    }
    int n = scanner_encoding_number(name);
    if (n >= 0) {
        scanner_init_decoder(n);
        return true;
    }
    TextDecoder *decoder = getdecoder(name, false);
    if (!decoder)
        return false;
    // Character sets known to the host but not to the name table share number 1, which does not
    // say which one it is; the decoder alone knows.
    s.encoding = 1;
    InstallDecoder(decoder);
    return true;
}

// Starts reading a file from its beginning. The choice of encoding runs from a forced default,
// through the encoding recorded in the file, to detection or the default. The cursor ends up
// behind any byte-order mark.
void scanner_begin_text(SourceFile *file)
{
    ScannerState &s = scanner_State;
    // The current decoder belongs to the text being left; a caller that
    // keeps that text's state (the lexer) takes the decoder out first.
    if (s.decoder && s.decoder != gDefaultDecoder)
        delete s.decoder;
    std::memset(&s, 0, sizeof s);
    s.file = file;
    // A file without text is read as an empty one, so textStart is never null after this call, and
    // null keeps its meaning of "no text open".
    s.textStart = reinterpret_cast<const std::uint8_t *>(file->text ? file->text : "");
    s.textEnd = s.textStart + (file->text ? file->length : 0);
    s.cur.pos = s.cur.lineStart = s.textStart;
    s.cur.line = 1;
    // Mode 1 is the ASCII state of text with shift escapes.
    s.cur.shiftMode = 1;
    // The first token counts as preceded by white space and a line end, so a directive on the
    // first line is recognised.
    s.cur.spaceBefore = s.cur.lineBreak = 1;
    s.token = s.cur;
    if (sourcetext_line_count(file) == 0)
        sourcetext_define_line(file, 1, 0);
    if (!gHaveDefaultEncoding) {
        scanner_init_decoder(file->encoding);
    } else if (gDefaultForced) {
        if (!scanner_set_encoding(gDefaultEncoding.c_str()))
            scanner_init_decoder(2);
    } else if (file->encoding) {
        scanner_init_decoder(file->encoding);
    } else {
        // With a default encoding given, detection is believed only for the wide encodings 4 to 9;
        // byte-oriented text takes the default.
        int n = scanner_detect_encoding(s.cur.pos, s.textEnd, false);
        if (n >= 4 && n <= 9)
            scanner_init_decoder(n);
        else if (!scanner_set_encoding(gDefaultEncoding.c_str()))
            scanner_init_decoder(2);
    }
    // Number 1 is not recorded in the file, because it stands for no particular character set.
    if (s.encoding != 1)
        file->encoding = s.encoding;
    s.cur.lineStart = s.cur.pos;
    s.token = s.cur;
}

void scanner_activate_decoder()
{
    if (scanner_State.decoder)
        scanner_State.decoder->activate();
}

// Frees the text's own decoder and leaves the shared one, so the state holds no decoder that could
// be freed a second time.
void scanner_restore_default_decoder()
{
    ScannerState &s = scanner_State;
    if (s.decoder && s.decoder != gDefaultDecoder)
        delete s.decoder;
    s.decoder = gDefaultDecoder;
}

std::uint32_t scanner_decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next)
{
    TextDecoder *d = scanner_State.decoder ? scanner_State.decoder : gDefaultDecoder;
    return d->decode_char(p, end, next);
}

// ---- the token reader -------------------------------------------------------

namespace {

// The bytes a skipped line cannot pass over unread: those outside the plain
// run (ends of line, escapes, trigraph marks, non-ASCII) and the starts of
// literals and comments.
constexpr std::array<bool, 256> kSkipLineStops = [] {
    std::array<bool, 256> stops{};
    for (unsigned u = 0; u < 256; ++u)
        stops[u] =
            u >= 0x80 || u == 0 || u == '\r' || u == '\n' || u == '\\' || u == '?' || u == '"' || u == '\'' || u == '/';
    return stops;
}();

// One specialisation for each unit kind gives the unit's size in bytes and a way to read it.
// Reader is built on these at compile time, so its inner loops make no choice by encoding.
template <UnitKind K> struct Unit;
template <> struct Unit<UnitKind::Byte> {
    static constexpr int size = 1;
    static std::uint32_t get(const std::uint8_t *p) { return *p; }
};
template <> struct Unit<UnitKind::U16LE> {
    static constexpr int size = 2;
    static std::uint32_t get(const std::uint8_t *p) { return Get16(p, false); }
};
template <> struct Unit<UnitKind::U16BE> {
    static constexpr int size = 2;
    static std::uint32_t get(const std::uint8_t *p) { return Get16(p, true); }
};
template <> struct Unit<UnitKind::U32LE> {
    static constexpr int size = 4;
    static std::uint32_t get(const std::uint8_t *p) { return Get32(p, false); }
};
template <> struct Unit<UnitKind::U32BE> {
    static constexpr int size = 4;
    static std::uint32_t get(const std::uint8_t *p) { return Get32(p, true); }
};

void AppendEscaped(std::string &text, std::uint32_t c)
{
    char buffer[16];
    if (c <= 0x9F) {
        text += static_cast<char>(c);
    } else if (c <= 0xFFFF) {
        std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
        text += buffer;
    } else {
        std::snprintf(buffer, sizeof buffer, "\\U%08X", c);
        text += buffer;
    }
}

// The spelling of a decoded literal character: values from 0x100 on become escapes and smaller
// ones stay bytes. Character 1 is written as \x01, because a raw 0x01 after a backslash is the
// mark that separates joined literals.
void AppendLiteralChar(std::string &text, std::uint32_t c)
{
    char buffer[16];
    if (c > 0xFFFF) {
        std::snprintf(buffer, sizeof buffer, "\\U%08X", c);
        text += buffer;
    } else if (c >= 0x100) {
        std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
        text += buffer;
    } else if (c == 1) {
        text += "\\x01";
    } else {
        text += static_cast<char>(c);
    }
}

// The character for the third unit of a trigraph, or 0 when the three units are none.
std::uint32_t Trigraph(std::uint32_t c)
{
    switch (c) {
    case '=': return '#';
    case '(': return '[';
    case '/': return '\\';
    case ')': return ']';
    case '\'': return '^';
    case '<': return '{';
    case '!': return '|';
    case '>': return '}';
    case '-': return '~';
    }
    return 0;
}

// The reader for one unit width and byte order. Its methods take the cursor by reference and look
// ahead on a copy; assigning the copy back is what consumes the characters, and dropping it costs
// nothing.
template <UnitKind K> struct Reader {
    using U = Unit<K>;
    static constexpr int N = U::size;

    // An incomplete unit at the end of the text does not count, so a loop guarded by this test
    // never reads past textEnd.
    static bool Has(const std::uint8_t *p, int units = 1) { return scanner_State.textEnd - p >= N * units; }
    static std::uint32_t RawAt(const std::uint8_t *p) { return Has(p) ? U::get(p) : 0; }

    // A line end was consumed; the cursor stands after it.
    static void CountLine(ScannerPos &c)
    {
        ScannerState &s = scanner_State;
        // Guards against counting a line twice at the same place. The file's line table is
        // extended only when this line is not yet in it, since look-ahead on copies crosses the
        // same line end repeatedly.
        if (c.pos > c.lineStart) {
            ++c.line;
            c.lineStart = c.pos;
            if (s.file && sourcetext_line_count(s.file) < c.line)
                sourcetext_define_line(s.file, c.line, static_cast<std::uint32_t>(c.pos - s.textStart));
        }
        c.spaceBefore = c.lineBreak = 1;
    }

    // Consumes a line end at p (CR, LF or CR LF) and counts it.
    static void TakeLineEnd(ScannerPos &c, const std::uint8_t *p)
    {
        std::uint32_t u = U::get(p);
        p += N;
        // CR LF counts as one line end; a lone CR or LF counts too.
        if (u == '\r' && Has(p) && U::get(p) == '\n')
            p += N;
        c.pos = p;
        CountLine(c);
    }

    static bool IsLineEnd(std::uint32_t u) { return u == '\r' || u == '\n'; }

    // The next logical character; 0 at the end of the text or at a NUL,
    // where the cursor stays.
    static std::uint32_t Next(ScannerPos &c, bool raw)
    {
        ScannerState &s = scanner_State;
        for (;;) {
            const std::uint8_t *p = c.pos;
            if constexpr (K == UnitKind::Byte) {
                // Text with shift escapes: the mode comes from the cursor, so a look-ahead or a
                // restored position decodes correctly. A character above 0x7F is returned from
                // here; ASCII falls through to the ordinary treatment below, for splices and line
                // ends.
                if (s.hasShiftState) {
                    s.decoder->skip_escapes(p, s.textEnd, c.shiftMode);
                    c.pos = p;
                    if (c.shiftMode >= 2 && p < s.textEnd) {
                        const std::uint8_t *next;
                        std::uint32_t ch = s.decoder->decode_char(p, s.textEnd, &next);
                        if (ch > 0x7F) {
                            c.pos = next;
                            return ch;
                        }
                        // A line end leaves the two-byte mode.
                        if (ch == '\r' || ch == '\n')
                            c.shiftMode = 0;
                    }
                }
            }
            if (!Has(p))
                return 0;
            std::uint32_t ch = U::get(p);
            const std::uint8_t *q = p + N;
            if (ch == 0)
                return 0;
            if (IsLineEnd(ch)) {
                TakeLineEnd(c, p);
                return 10;
            }
            if (ch == '?' && copts.trigraphs && Has(q, 2) && U::get(q) == '?') {
                std::uint32_t t = Trigraph(U::get(q + N));
                if (!t) {
                    c.pos = q;
                    return '?';
                }
                q += 2 * N;
                // The trigraph of a backslash is not returned yet, because it may still begin a
                // splice or a universal character name.
                if (t != '\\') {
                    c.pos = q;
                    return t;
                }
                ch = '\\';
            }
            if (ch == '\\') {
                if (Has(q)) {
                    std::uint32_t d = U::get(q);
                    // A backslash before a line end vanishes; the line is counted and the next
                    // character is read in its place, so a token can continue over lines.
                    if (IsLineEnd(d)) {
                        TakeLineEnd(c, q);
                        continue;
                    }
                    // Universal character names are resolved except in raw reading, where literals
                    // and comments keep them as written.
                    if (!raw && (d == 'u' || d == 'U')) {
                        int digits = d == 'u' ? 4 : 8;
                        const std::uint8_t *r = q + N;
                        std::uint32_t value = 0;
                        for (int i = 0; i < digits; ++i, r += N) {
                            std::uint32_t h = RawAt(r);
                            // If a digit is missing, the backslash alone is returned and the
                            // cursor stands before the 'u', which is then read as an ordinary
                            // character.
                            if (!Has(r) || h > 0xFF || gHexValue[h] < 0) {
                                scanner_error(p, Has(r) ? r + N : r, 353);
                                c.pos = q;
                                return '\\';
                            }
                            value = value * 16 + static_cast<std::uint32_t>(gHexValue[h]);
                        }
                        c.pos = r;
                        // An excluded value is an error only in strict mode, and it is returned in
                        // both cases.
                        if (value < 0x10000 && (gCharClass[value] & CC_NO_UCN) && copts.ANSI_strict)
                            scanner_error(p, r, 347, value);
                        return value;
                    }
                }
                c.pos = q;
                return '\\';
            }
            if constexpr (K == UnitKind::Byte) {
                if (ch > 0x7F) {
                    const std::uint8_t *next;
                    ch = s.decoder->decode_char(p, s.textEnd, &next);
                    // Guarantees progress of at least one byte whatever the decoder reports;
                    // otherwise a caller's loop could stand still.
                    c.pos = next > p ? next : p + 1;
                    return ch;
                }
            }
            if constexpr (K == UnitKind::U16LE || K == UnitKind::U16BE) {
                // A surrogate pair is joined into one character. Raw reading hands on the two
                // units one by one.
                if (!raw && ch >= 0xD800 && ch <= 0xDBFF) {
                    const std::uint8_t *next;
                    ch = s.decoder->decode_char(p, s.textEnd, &next);
                    c.pos = next > p ? next : p + N;
                    return ch;
                }
            }
            c.pos = q;
            return ch;
        }
    }

    // Whether Next may be bypassed for a unit: it would return the unit as it
    // stands, one unit long, and change nothing but the cursor. Shift-state
    // text is decoded escape by escape and never takes the short way.
    static bool CanBypass() { return K != UnitKind::Byte || !scanner_State.hasShiftState; }
    static bool IsPlain(std::uint32_t u)
    {
        return u < 0x80 && u != 0 && u != '\r' && u != '\n' && u != '\\' && u != '?';
    }

    // Returns the next character and puts the position behind it into `after`, leaving c alone.
    // Crossing a line end can extend the file's line table even when the caller drops `after`; the
    // entry is right either way.
    static std::uint32_t Peek(const ScannerPos &c, ScannerPos &after, bool raw = false)
    {
        after = c;
        if (CanBypass() && Has(c.pos)) {
            std::uint32_t u = U::get(c.pos);
            if (IsPlain(u)) {
                after.pos += N;
                return u;
            }
        }
        return Next(after, raw);
    }

    // Characters above 0xFFFF have no entry in gCharClass and are taken as identifier characters.
    static bool IsIdentChar(std::uint32_t c) { return c > 0xFFFF || (gCharClass[c] & (CC_IDENT | CC_DIGIT)) != 0; }

    // Skips splices at the cursor (a backslash, or with trigraphs on the
    // trigraph of one, followed by a line end).
    static void SkipSplices(ScannerPos &c)
    {
        for (;;) {
            if (Has(c.pos, 2) && U::get(c.pos) == '\\' && IsLineEnd(U::get(c.pos + N)))
                TakeLineEnd(c, c.pos + N);
            else if (copts.trigraphs && Has(c.pos, 4) && U::get(c.pos) == '?' && U::get(c.pos + N) == '?' &&
                     U::get(c.pos + 2 * N) == '/' && IsLineEnd(U::get(c.pos + 3 * N)))
                TakeLineEnd(c, c.pos + 3 * N);
            else
                return;
        }
    }

    // The body of a character or string literal, the opening quote read.
    // With `keepLineEnd` a literal that a line end cuts short leaves that
    // line end unread.
    static void ReadLiteral(ScannerPos &c, std::uint32_t quote, bool isChar, bool rawBytes, std::string &text,
                            const std::uint8_t *start, bool keepLineEnd = false)
    {
        bool warned = false;
        for (;;) {
            // In this mode the source bytes between two positions are copied as they are, so a
            // splice has to be removed before the position is noted, or it would end up in the
            // text.
            if (rawBytes)
                SkipSplices(c);
            ScannerPos m;
            const std::uint8_t *p0 = c.pos;
            std::uint32_t d = Peek(c, m, true);
            if (d == 0) {
                scanner_error(start, c.pos, 13);
                return;
            }
            // A line end stops a character literal, and in strict mode a string too. Otherwise the
            // string goes on over the line end, which becomes '\n' in its text, with one warning
            // however many lines it spans.
            if (d == 10) {
                if (isChar || copts.ANSI_strict) {
                    scanner_error(start, p0, 13);
                    if (!keepLineEnd)
                        c = m;
                    return;
                }
                if (!warned)
                    scanner_warning(start, p0, 350);
                warned = true;
                text += '\n';
                c = m;
                continue;
            }
            if (d == quote) {
                // Shift escapes before the closing quote stay in the text.
                if (rawBytes && m.pos - p0 > N)
                    text.append(reinterpret_cast<const char *>(p0), static_cast<std::size_t>(m.pos - N - p0));
                c = m;
                return;
            }
            // Keeps multibyte characters in the encoding of the source when rawBytes is set;
            // scanner_convert_literal can decode them later. A trigraph is the exception: three
            // source bytes beginning with '?' are stored as the character they stand for.
            auto store = [&](std::uint32_t ch, const std::uint8_t *from, const std::uint8_t *to) {
                bool trigraph = to - from == 3 && from[0] == '?';
                if (rawBytes && !trigraph)
                    text.append(reinterpret_cast<const char *>(from), static_cast<std::size_t>(to - from));
                else
                    AppendLiteralChar(text, ch);
            };
            store(d, p0, m.pos);
            c = m;
            if (d == '\\') {
                if (rawBytes)
                    SkipSplices(c);
                const std::uint8_t *p1 = c.pos;
                std::uint32_t e = Peek(c, m, true);
                // The end of the text or a line end is left for the next round, which holds the
                // rules for both.
                if (e == 0 || e == 10)
                    continue;
                store(e, p1, m.pos);
                c = m;
            }
        }
    }

    // Reads up to the closing delimiter with no escapes, so a backslash in a path is an ordinary
    // character. An unfinished name is an error, and its line end is then consumed.
    static void ReadHeaderName(ScannerPos &c, std::uint32_t close, std::string &text, const std::uint8_t *start)
    {
        for (;;) {
            ScannerPos m;
            const std::uint8_t *p0 = c.pos;
            std::uint32_t d = Peek(c, m, true);
            if (d == 0 || d == 10) {
                scanner_error(start, p0, 13);
                if (d == 10)
                    c = m;
                return;
            }
            c = m;
            if (d == close)
                return;
            AppendLiteralChar(text, d);
        }
    }

    // A block comment, "/*" read; false when the text ended first.
    static bool SkipBlockComment(ScannerPos &c, const std::uint8_t *start, std::string *keep)
    {
        bool star = false;
        for (;;) {
            const std::uint8_t *p = c.pos;
            // A zero unit ends the text as well. The error is placed on the two units that opened
            // the comment rather than on the end of the text.
            if (!Has(p) || U::get(p) == 0) {
                scanner_error(start, start + 2 * N, 332);
                return false;
            }
            std::uint32_t u = U::get(p);
            if (IsLineEnd(u) || (u == '\\' && Has(p, 2) && IsLineEnd(U::get(p + N)))) {
                // A splice keeps a pending '*'; a plain line end drops it.
                bool splice = u == '\\';
                TakeLineEnd(c, splice ? p + N : p);
                if (keep)
                    for (const std::uint8_t *q = p; q < c.pos; q += N)
                        keep->push_back(static_cast<char>(U::get(q)));
                if (!splice)
                    star = false;
                continue;
            }
            // The body is scanned unit by unit without decoding, trigraphs or names; only line
            // ends and splices need attention, to keep the line count right.
            c.pos = p + N;
            if (keep)
                keep->push_back(static_cast<char>(u));
            if (u == '/' && star)
                return true;
            star = u == '*';
        }
    }

    // A line comment: runs to the line end, not including it.
    static void SkipLineComment(ScannerPos &c, std::string *keep)
    {
        // Plain characters are passed over directly when the text is not kept. The slower loop
        // then handles the rest, including a splice, through which the comment continues on the
        // next line.
        if (!keep && CanBypass())
            while (Has(c.pos) && IsPlain(U::get(c.pos)))
                c.pos += N;
        for (;;) {
            ScannerPos m;
            std::uint32_t d = Peek(c, m, true);
            if (d == 0 || d == 10)
                return;
            if (keep)
                AppendLiteralChar(*keep, d);
            c = m;
        }
    }

    // Reads one token from the cursor and fills in its position, flags, code and text. Comments
    // that are not kept act as white space and lead back to `restart`, so they never reach the
    // caller. Code 0 is the end of the text.
    static std::int16_t ReadToken(LexToken *tok)
    {
        ScannerState &s = scanner_State;
        ScannerPos &c = s.cur;
        std::string &text = gTokenText;
        // Carries the white space found before a dropped comment over to the token that follows
        // it, since a restart rewrites the token's flags.
        bool pendingSpace = false;
    restart:
        // White space, read as raw units.
        for (;;) {
            if (!Has(c.pos))
                break;
            std::uint32_t u = U::get(c.pos);
            if (u == 9 || u == 11 || u == 12 || u == 26 || u == 32) {
                c.pos += N;
                c.spaceBefore = 1;
                continue;
            }
            if (u == '\\' && Has(c.pos, 2) && IsLineEnd(U::get(c.pos + N))) {
                TakeLineEnd(c, c.pos + N);
                continue;
            }
            break;
        }
        // The place scanner_unread_token returns to. It is noted behind the white space but before
        // the flags are cleared, so reading the token again gives the same flags.
        s.token = c;
        const std::uint8_t *start = c.pos;
        tok->pos.source = s.file;
        tok->pos.offset =
            (tok->pos.offset & ~0x0FFFFFFFu) | (static_cast<std::uint32_t>(start - s.textStart) & 0x0FFFFFFFu);
        tok->pos.line = (tok->pos.line & ~0x03FFFFFFu) | (c.line & 0x03FFFFFFu);
        tok->pos.column = static_cast<std::uint16_t>((tok->pos.column & ~0x3FFu) |
                                                     (static_cast<std::uint32_t>(start - c.lineStart) & 0x3FFu));
        tok->whiteBefore = c.spaceBefore || pendingSpace;
        tok->lineBreak = c.lineBreak;
        tok->name = nullptr;
        // Kept so that a dropped comment can restore it: after a comment at the start of a line,
        // the next token still counts as the first on the line, even if it is a '#'. A line end
        // inside the comment does not make a new start of line.
        std::uint8_t lineBreakBefore = c.lineBreak;
        c.spaceBefore = c.lineBreak = 0;
        text.clear();

        ScannerPos n;
        // Looks without consuming; each branch below commits with c = n once it knows the
        // character is its own.
        std::uint32_t ch = Peek(c, n);
        std::int16_t code;
        auto single = [&](std::uint32_t character) -> std::int16_t {
            text += static_cast<char>(character);
            return static_cast<std::int16_t>(character);
        };
        // Consumes the next character if it is the wanted one. The branches below use it to take
        // the longest punctuator.
        auto next = [&](std::uint32_t want) -> bool {
            ScannerPos m;
            if (Peek(c, m) == want) {
                c = m;
                text += static_cast<char>(want);
                return true;
            }
            return false;
        };
        bool digraphs = copts.cplusplus || copts.c9x;
        if (ch == 0) {
            code = 0;
        } else if (AsmMode && ch <= 255 && gCommentChar[ch] && !(gCharClass[ch] & (CC_IDENT | CC_DIGIT))) {
            // In assembler mode a comment character wins over its use as a punctuator, unless it
            // is also an identifier character or a digit.
            c = n;
            code = LineComment(c, start, static_cast<char>(ch), lineBreakBefore, tok, pendingSpace);
            if (code == 1)
                goto restart;
        } else if (ch > 0xFFFF || (gCharClass[ch] & CC_IDENT) || (AsmMode && ch == '@')) {
            c = n;
            code = ReadIdentifier(c, ch, text, start);
        } else if ((ch < 0x10000 && (gCharClass[ch] & CC_DIGIT))) {
            c = n;
            code = ReadNumber(c, ch, text);
        } else if (ch == '.') {
            // A dot before a digit begins a number, as in .5; otherwise it may begin "..." or, in
            // C++, ".*".
            ScannerPos m;
            std::uint32_t d = Peek(n, m);
            if (d < 0x10000 && (gCharClass[d] & CC_DIGIT)) {
                c = n;
                code = ReadNumber(c, ch, text);
            } else {
                c = n;
                code = single('.');
                ScannerPos m2;
                // All three dots must be there. Two dots are two tokens, so the second is left
                // unread.
                if (d == '.' && Peek(m, m2) == '.') {
                    c = m2;
                    text = "...";
                    code = 371;
                } else if (d == '*' && copts.cplusplus) {
                    c = m;
                    text = ".*";
                    code = 372;
                }
            }
        } else if (ch == 10) {
            // Taking over n also takes the flags TakeLineEnd set in it, which mark the next token
            // as the first on its line.
            c = n;
            text.push_back('\n');
            code = kLexEndOfLine;
        } else if ((ch == '"' || ch == '<') && (gCharClass[ch] & CC_HEADER_DELIM)) {
            c = n;
            // Header mode makes '<' and '"' delimiters of a name; outside it they are an operator
            // and the start of a string.
            ReadHeaderName(c, ch == '<' ? '>' : '"', text, start);
            code = ch == '<' ? kLexHeaderAngled : kLexHeaderQuoted;
        } else if (ch == '"' || ch == '\'') {
            c = n;
            // Byte-oriented text keeps its literal bytes, while wide text has to be decoded
            // character by character.
            ReadLiteral(c, ch, ch == '\'', K == UnitKind::Byte, text, start);
            code = ch == '\'' ? kLexCharLiteral : kLexStringLiteral;
        } else if (ch == '/') {
            ScannerPos m;
            std::uint32_t d = Peek(n, m);
            if (d == '*') {
                c = m;
                std::string kept;
                bool keep = copts.keepcomments != 0;
                if (keep)
                    kept = "/*";
                // An unfinished comment leaves the cursor at the end of the text, so the restart
                // finds the end and returns 0.
                SkipBlockComment(c, start, keep ? &kept : nullptr);
                if (keep) {
                    text = kept;
                    code = kLexComment;
                } else {
                    c.spaceBefore = 1;
                    c.lineBreak = lineBreakBefore;
                    pendingSpace = pendingSpace || tok->whiteBefore;
                    goto restart;
                }
            } else if (d == '/' && (copts.cplusplus || copts.c9x || !copts.ANSI_strict)) {
                // Accepted also in older C as long as it is not strict; there the two slashes
                // remain operators.
                c = m;
                code = LineComment(c, start, 0, lineBreakBefore, tok, pendingSpace);
                if (code == 1)
                    goto restart;
            } else {
                c = n;
                code = single('/');
                next('=') && (code = 351);
            }
        } else if (ch < 0x80) {
            c = n;
            code = single(ch);
            switch (ch) {
            case '+':
                if (next('+'))
                    code = 368;
                else if (next('='))
                    code = 353;
                break;
            case '-':
                if (next('-'))
                    code = 369;
                else if (next('='))
                    code = 354;
                else if (next('>')) {
                    code = 370;
                    if (copts.cplusplus && next('*'))
                        code = 373;
                }
                break;
            case '*':
                if (next('='))
                    code = 350;
                break;
            case '%':
                // A digraph gets the code of the usual spelling while the text keeps what was
                // written: "%>" has the code of '}' and the text "%>".
                if (next('='))
                    code = 352;
                else if (digraphs && next('>'))
                    code = '}';
                else if (digraphs && next(':')) {
                    code = '#';
                    ScannerPos m1, m2;
                    // "%:%:" is taken only when both further characters follow; otherwise "%:"
                    // stands as '#' and the '%' is left for the next token.
                    if (Peek(c, m1) == '%' && Peek(m1, m2) == ':') {
                        c = m2;
                        text = "%:%:";
                        code = kLexPaste;
                    }
                }
                break;
            case '&':
                if (next('&'))
                    code = 361;
                else if (next('='))
                    code = 357;
                break;
            case '|':
                if (next('|'))
                    code = 360;
                else if (next('='))
                    code = 359;
                break;
            case '^':
                if (next('='))
                    code = 358;
                break;
            case '=':
                if (next('='))
                    code = 362;
                break;
            case '!':
                if (next('='))
                    code = 363;
                break;
            case '<':
                if (next('='))
                    code = 364;
                else if (next('<')) {
                    // Longest match in two steps: "<<" is 366, and a following '=' makes it 355.
                    code = 366;
                    if (next('='))
                        code = 355;
                } else if (digraphs && next(':'))
                    code = '[';
                else if (digraphs && next('%'))
                    code = '{';
                break;
            case '>':
                if (next('='))
                    code = 365;
                else if (next('>')) {
                    code = 367;
                    if (next('='))
                        code = 356;
                }
                break;
            case '#':
                if (next('#'))
                    code = kLexPaste;
                break;
            case ':':
                if (copts.cplusplus && next(':'))
                    code = 374;
                else if (digraphs && next('>'))
                    code = ']';
                break;
            default:
                // Outside assembler mode a comment character counts only if no case above claims
                // it. The text already holds the character, so it is cleared before the comment is
                // read.
                if (ch <= 255 && gCommentChar[ch]) {
                    text.clear();
                    code = LineComment(c, start, static_cast<char>(ch), lineBreakBefore, tok, pendingSpace);
                    if (code == 1)
                        goto restart;
                }
                break;
            }
        } else if (ch > 0xFFFF || (gCharClass[ch] & CC_IDENT)) {
            c = n;
            code = ReadIdentifier(c, ch, text, start);
        } else {
            c = n;
            // A character no token can begin with: up to 255 its code is its own value, above that
            // it is kLexWideChar and the text holds just the low byte.
            if (ch <= 255) {
                code = static_cast<std::int16_t>(ch);
                text += static_cast<char>(ch);
            } else {
                code = kLexWideChar;
                text += static_cast<char>(ch & 0xFF);
            }
        }
        tok->code = code;
        // Points into the shared buffer, so a caller that keeps the token beyond the next read
        // must copy the text.
        tok->text = text.c_str();
        tok->length = static_cast<std::uint32_t>(text.size());
        // Counted in source bytes, with splices, trigraphs and escapes included, so it can differ
        // from the length of the text.
        tok->sourceLength = static_cast<std::uint32_t>(c.pos - start);
        return code;
    }

    // A line comment; 1 when it is white space and reading goes on.
    static std::int16_t LineComment(ScannerPos &c, const std::uint8_t *, char first, std::uint8_t lineBreakBefore,
                                    LexToken *tok, bool &pendingSpace)
    {
        std::string &text = gTokenText;
        if (copts.keepcomments) {
            text = first ? std::string(1, first) : std::string("//");
            SkipLineComment(c, &text);
            return kLexComment;
        }
        SkipLineComment(c, nullptr);
        c.spaceBefore = 1;
        // The comment did not cross its line end, which is still unread, so the flag goes back to
        // what it was before the comment.
        c.lineBreak = lineBreakBefore;
        pendingSpace = pendingSpace || tok->whiteBefore;
        return 1;
    }

    static std::int16_t ReadIdentifier(ScannerPos &c, std::uint32_t first, std::string &text, const std::uint8_t *start)
    {
        // Reports characters accepted beyond the standard ranges: an error in strict mode, a
        // warning with extended checks, otherwise nothing. CC_REPORTED limits this to once for
        // each character up to 0xFFFF; those above have no entry to mark.
        auto diagnose = [&](std::uint32_t ch) {
            bool extended = ch > 0xFFFF || ((gCharClass[ch] & CC_EXTENDED) && !(gCharClass[ch] & CC_REPORTED));
            if (!extended)
                return;
            if (ch <= 0xFFFF)
                gCharClass[ch] |= CC_REPORTED;
            if (copts.ANSI_strict)
                scanner_error(start, c.pos, 365);
            else if (copts.extended_errorcheck)
                scanner_warning(start, c.pos, 365);
        };
        // A combining character has nothing to combine with at the start of an identifier.
        if (first <= 0xFFFF && (gCharClass[first] & CC_COMBINING) && !(gCharClass[first] & CC_REPORTED) &&
            copts.extended_errorcheck) {
            gCharClass[first] |= CC_REPORTED;
            scanner_warning(start, c.pos, 364);
        }
        diagnose(first);
        AppendEscaped(text, first);
        bool bypass = CanBypass();
        for (;;) {
            // Takes a run of plain identifier characters in one go, straight from the source. It
            // stops at anything that needs Next or a diagnosis, which the slower step below
            // handles before the loop comes back here.
            if (bypass) {
                const std::uint8_t *p = c.pos;
                while (Has(p)) {
                    std::uint32_t u = U::get(p);
                    if (!IsPlain(u) || !(gCharClass[u] & (CC_IDENT | CC_DIGIT)) || (gCharClass[u] & CC_EXTENDED))
                        break;
                    if constexpr (N != 1)
                        text += static_cast<char>(u);
                    p += N;
                }
                if constexpr (N == 1)
                    text.append(reinterpret_cast<const char *>(c.pos), static_cast<std::size_t>(p - c.pos));
                c.pos = p;
            }
            ScannerPos m;
            std::uint32_t d = Peek(c, m);
            if (d == 0 || !IsIdentChar(d))
                break;
            diagnose(d);
            AppendEscaped(text, d);
            c = m;
        }
        ScannerPos m;
        std::uint32_t d = Peek(c, m);
        // A quote directly after one of these prefixes makes a wide literal. The prefix is dropped
        // from the text and shows in the code instead: one below the plain kind for L, l and
        // __L16, two below for __L32.
        if ((d == '\'' || d == '"') && (text == "L" || text == "l" || text == "__L16" || text == "__L32")) {
            int kind = text == "__L32" ? 2 : 1;
            c = m;
            text.clear();
            // The characters are decoded here, not kept as source bytes, so the text no longer
            // depends on the source encoding.
            ReadLiteral(c, d, d == '\'', false, text, start);
            return static_cast<std::int16_t>((d == '\'' ? kLexCharLiteral : kLexStringLiteral) - kind);
        }
        return kLexIdentifier;
    }

    // Reads a preprocessing number, which is wider than a valid constant. A sign belongs to it
    // only after e, E, p or P: "1e+5" is one token, while "1+5" stops before the '+'. Whether it
    // is a valid number is left to later conversion.
    static std::int16_t ReadNumber(ScannerPos &c, std::uint32_t first, std::string &text)
    {
        AppendEscaped(text, first);
        std::uint32_t last = first;
        for (;;) {
            ScannerPos m;
            std::uint32_t d = Peek(c, m);
            bool more = (d < 0x80 && (gCharClass[d] & (CC_IDENT | CC_DIGIT))) || d == '.' ||
                        ((d == '+' || d == '-') && (last == 'e' || last == 'E' || last == 'p' || last == 'P'));
            if (!more || d == 0)
                break;
            text += static_cast<char>(d);
            last = d;
            c = m;
        }
        return kLexNumber;
    }

    static bool SkipLine()
    {
        ScannerState &s = scanner_State;
        ScannerPos &c = s.cur;
        std::string scratch;
        bool bypass = CanBypass();
        for (;;) {
            if (bypass) {
                if constexpr (K == UnitKind::Byte) {
                    const std::uint8_t *end = s.textEnd;
                    const std::uint8_t *p = c.pos;
                    // The table stops at every byte that could matter, so the rest of the line
                    // passes with one test for each byte.
                    while (p < end && !kSkipLineStops[*p])
                        ++p;
                    c.pos = p;
                } else {
                    while (Has(c.pos)) {
                        std::uint32_t u = U::get(c.pos);
                        if (!IsPlain(u) || u == '"' || u == '\'' || u == '/')
                            break;
                        c.pos += N;
                    }
                }
            }
            ScannerPos m;
            const std::uint8_t *p0 = c.pos;
            std::uint32_t d = Peek(c, m);
            if (d == 0)
                return false;
            if (d == 10)
                return true;
            c = m;
            if (d == '"' || d == '\'') {
                // An apostrophe in running text ends at the line end.
                scratch.clear();
                // A character literal stops at the line end, and keepLineEnd leaves that line end
                // for this loop to find, so a word like "don't" in skipped text does not lose the
                // end of its line.
                ReadLiteral(c, d, d == '\'', false, scratch, p0, true);
            } else if (d == '/') {
                ScannerPos m2;
                std::uint32_t e = Peek(c, m2);
                if (e == '/') {
                    c = m2;
                    SkipLineComment(c, nullptr);
                } else if (e == '*') {
                    c = m2;
                    if (!SkipBlockComment(c, p0, nullptr))
                        return false;
                }
            }
        }
    }

    // In a group being skipped, at a line start: a line that can hold no
    // directive — blank, or opening with a character that starts no
    // directive, comment, literal or splice — is dropped with its line end,
    // as reading its first token and then the rest of it would. False, with
    // nothing read, when the line needs the token reader.
    static bool SkipInertLine()
    {
        // Shift escapes need the full reader, and in assembler mode comment characters are judged
        // differently.
        if (!CanBypass() || AsmMode)
            return false;
        ScannerPos &c = scanner_State.cur;
        // The white space is examined on a separate pointer, so refusing the line leaves the
        // cursor untouched.
        const std::uint8_t *p = c.pos;
        std::uint32_t u = 0;
        while (Has(p) && ((u = U::get(p)) == 9 || u == 11 || u == 12 || u == 26 || u == 32))
            p += N;
        if (!Has(p))
            return false;
        // '%' is refused because "%:" is another spelling of '#', and '/' because a comment may
        // stand before a directive. IsPlain is tested before gCommentChar, which keeps the index
        // below 0x80.
        if (!IsLineEnd(u) &&
            (!IsPlain(u) || u == '#' || u == '%' || u == '/' || u == '"' || u == '\'' || gCommentChar[u]))
            return false;
        c.pos = p;
        if (!IsLineEnd(u) && !SkipLine())
            return false;
        // The line end, with any splices before it.
        ScannerPos end;
        Peek(c, end);
        c = end;
        return true;
    }

    // Reads raw units up to line `target` or the end, recording lines.
    static void ScanLines(ScannerPos &c, std::uint32_t target)
    {
        // Looks for line ends only, without regard to splices, comments or literals, because
        // source lines are physical lines. TakeLineEnd enters each new line in the file's table.
        while (c.line < target && Has(c.pos)) {
            std::uint32_t u = U::get(c.pos);
            if (u == 0)
                break;
            if (IsLineEnd(u))
                TakeLineEnd(c, c.pos);
            else
                c.pos += N;
        }
    }
};

// Runs an operation on the Reader for the current unit kind; unknown kinds are read as bytes.
// Operations are wrapped in small structs with a `run` function because a function template cannot
// itself be a template argument. The return type is deduced, so `run` must give the same type for
// all kinds.
template <template <UnitKind> class F, typename... A> auto Dispatch(A &&...args)
{
    switch (scanner_State.unitKind) {
    case UnitKind::U16LE: return F<UnitKind::U16LE>::run(args...);
    case UnitKind::U16BE: return F<UnitKind::U16BE>::run(args...);
    case UnitKind::U32LE: return F<UnitKind::U32LE>::run(args...);
    case UnitKind::U32BE: return F<UnitKind::U32BE>::run(args...);
    default: return F<UnitKind::Byte>::run(args...);
    }
}

template <UnitKind K> struct ReadTokenOp {
    static std::int16_t run(LexToken *t) { return Reader<K>::ReadToken(t); }
};
template <UnitKind K> struct SkipLineOp {
    static bool run() { return Reader<K>::SkipLine(); }
};
template <UnitKind K> struct SkipInertLineOp {
    static bool run() { return Reader<K>::SkipInertLine(); }
};
template <UnitKind K> struct ScanLinesOp {
    static int run(ScannerPos *c, std::uint32_t target)
    {
        Reader<K>::ScanLines(*c, target);
        return 0;
    }
};
template <UnitKind K> struct NextCharOp {
    static std::uint32_t run(ScannerPos *c) { return Reader<K>::Next(*c, false); }
};

}  // namespace

std::int16_t scanner_readtoken(LexToken *token)
{
    // With no text open the answer is the same as at the end of a text, and the token has an empty
    // text rather than a null one.
    if (!scanner_State.textStart) {
        *token = LexToken{};
        token->text = "";
        return 0;
    }
    return Dispatch<ReadTokenOp>(token);
}

// Reads the token and goes back to its start. The token's text remains in the shared buffer until
// the next read.
std::int16_t scanner_peek_token(LexToken *token)
{
    LexToken scratch{};
    std::int16_t code = scanner_readtoken(token ? token : &scratch);
    scanner_unread_token();
    return code;
}

// Goes back one token at most. Calling it twice has no further effect, and white space or comments
// before the token are not read again.
void scanner_unread_token() { scanner_State.cur = scanner_State.token; }

bool scanner_skip_line()
{
    if (!scanner_State.textStart)
        return false;
    return Dispatch<SkipLineOp>();
}

bool scanner_skip_inert_line()
{
    if (!scanner_State.textStart)
        return false;
    return Dispatch<SkipInertLineOp>();
}

// Meant to surround the reading of a single header name: while it is on, a '<' or '"' swallows
// text up to its closing delimiter.
void scanner_set_header_mode(bool on)
{
    BuildTables();
    if (on) {
        gCharClass[U'<'] |= CC_HEADER_DELIM;
        gCharClass[U'"'] |= CC_HEADER_DELIM;
    } else {
        gCharClass[U'<'] &= static_cast<std::uint8_t>(~CC_HEADER_DELIM);
        gCharClass[U'"'] &= static_cast<std::uint8_t>(~CC_HEADER_DELIM);
    }
}

// Both delimiters are switched together, so testing one is enough.
bool scanner_in_header_mode() { return gCharClass[U'<'] & CC_HEADER_DELIM; }

void scanner_getpos(ScannerPos *pos) { *pos = scanner_State.cur; }
// A position holds pointers into the text along with the line, the flags and the shift mode, so it
// may be restored only while the same text is open.
void scanner_setpos(const ScannerPos *pos) { scanner_State.cur = *pos; }

// Moves the cursor to the start of a line. Known lines are found in the file's table; for later
// ones the scan goes on from the last known line and extends the table.
void scanner_seek_line(std::uint32_t line)
{
    ScannerState &s = scanner_State;
    if (!s.file || !s.textStart || line == 0)
        return;
    if (sourcetext_line_count(s.file) < line) {
        ScannerPos c = s.cur;
        std::uint32_t known = sourcetext_line_count(s.file);
        if (known == 0) {
            sourcetext_define_line(s.file, 1, 0);
            known = 1;
        }
        c.line = known;
        c.pos = c.lineStart = s.textStart + sourcetext_known_line_start(s.file, known);
        Dispatch<ScanLinesOp>(&c, line);
        std::uint32_t last = sourcetext_line_count(s.file);
        std::uint32_t lastStart = sourcetext_known_line_start(s.file, last);
        while (sourcetext_line_count(s.file) < line) {
            std::uint32_t count = sourcetext_line_count(s.file);
            sourcetext_define_line(s.file, count + 1, lastStart);
        }
    }
    s.cur.pos = s.cur.lineStart = s.textStart + sourcetext_known_line_start(s.file, line);
    s.cur.line = line;
}

// Completes the file's line table without disturbing the text being read. It resumes at the last
// line already known, so a repeated call scans little.
void scanner_getlinetable(SourceFile *file)
{
    if (!file || !file->text) {
        CPreprocessor_InternalError(1, nullptr, __FILE__, "scanner_getlinetable", __LINE__);
        return;
    }
    ScannerState saved = scanner_State;
    // The decoder stays with the saved state.
    scanner_State.decoder = nullptr;
    scanner_begin_text(file);
    // Set after scanner_begin_text, which clears the whole state, this flag included.
    scanner_State.quiet = 1;
    ScannerPos c = scanner_State.cur;
    std::uint32_t known = sourcetext_line_count(file);
    c.line = known;
    c.pos = c.lineStart = scanner_State.textStart + sourcetext_known_line_start(file, known);
    // The largest line number is never reached, so the scan runs to the end of the text.
    Dispatch<ScanLinesOp>(&c, 0xFFFFFFFFu);
    if (scanner_State.decoder != gDefaultDecoder)
        delete scanner_State.decoder;
    scanner_State = saved;
}

// Measures the token at an offset by reading it again with a temporary state, quietly. The answer
// is at least 1, also for offsets outside the text, so a marked range is never empty.
std::uint32_t scanner_token_length_at(SourceFile *file, std::uint32_t offset)
{
    if (!file || !file->text || offset >= file->length)
        return 1;
    ScannerState saved = scanner_State;
    // The nested read overwrites the shared token text, which the caller's last token may still be
    // using.
    std::string savedText = gTokenText;
    ScannerState &s = scanner_State;
    // Clears the decoder pointer too, so the saved copy alone refers to it until the state is put
    // back.
    std::memset(&s, 0, sizeof s);
    s.file = file;
    s.quiet = 1;
    s.textStart = reinterpret_cast<const std::uint8_t *>(file->text);
    s.textEnd = s.textStart + file->length;
    std::uint32_t line = sourcetext_line_of_offset(file, offset);
    s.cur.line = line ? line : 1;
    s.cur.lineStart = s.textStart + sourcetext_line_start(file, s.cur.line);
    s.cur.pos = s.textStart + offset;
    s.cur.shiftMode = 1;
    int n = file->encoding ? file->encoding : 2;
    const std::uint8_t *pos = s.cur.pos;
    // The offset usually lies inside the text, where no byte-order mark is to be expected, so the
    // open encodings 4 and 7 are replaced by 5 and 8. `pos` is a separate variable and the cursor
    // stays at the offset.
    TextDecoder *decoder = MakeDecoder(n == 4 ? 5 : n == 7 ? 8 : n, &pos);
    if (!decoder)
        decoder = new TextDecoder8Bit;
    s.decoder = decoder;
    s.unitSize = static_cast<std::uint8_t>(decoder->unit_size());
    s.unitKind = decoder->unit_kind();
    s.hasShiftState = decoder->has_shift_state();
    LexToken token{};
    scanner_readtoken(&token);
    std::uint32_t length = token.sourceLength;
    delete decoder;
    scanner_State = saved;
    gTokenText = savedText;
    return length ? length : 1;
}

// Returns the previous setting, so that a caller can restore it and nested uses work.
bool scanner_set_quiet(bool on)
{
    bool previous = scanner_State.quiet != 0;
    scanner_State.quiet = on;
    return previous;
}

void scanner_set_report_hook(ScannerReportHook hook) { gReportHook = hook; }

namespace {

// Sends a diagnostic to the hook with the range and an excerpt of the source. Null bounds stand
// for the cursor. Without a file, or when the range cannot be formatted, the message goes out
// without a position instead of being lost.
void Report(int type, const std::uint8_t *start, const std::uint8_t *end, int number, va_list *args)
{
    ScannerState &s = scanner_State;
    if (s.quiet || !gReportHook)
        return;
    if (!s.file || !s.textStart) {
        gReportHook(type, nullptr, nullptr, number, args);
        return;
    }
    if (!start)
        start = s.cur.pos;
    if (!end)
        end = s.cur.pos;
    // Keeps the range in order, since a bound defaulted to the cursor can lie before the other
    // one.
    if (start > end)
        start = end;
    KXMessageRef ref;
    // The reference and the excerpt live on this stack frame, so the hook may use them only during
    // its call.
    char excerpt[256];
    if (!sourcetext_format_range(&ref, excerpt, sizeof excerpt, s.file, static_cast<std::uint32_t>(start - s.textStart),
                                 static_cast<std::uint32_t>(end - s.textStart))) {
        gReportHook(type, nullptr, nullptr, number, args);
        return;
    }
    gReportHook(type, &ref, excerpt, number, args);
}

}  // namespace

void scanner_warning(const std::uint8_t *start, const std::uint8_t *end, int number, ...)
{
    va_list args;
    va_start(args, number);
    // The argument list is handed on by pointer and can be walked through once.
    Report(MSG_WARNING, start, end, number, &args);
    va_end(args);
}

void scanner_error(const std::uint8_t *start, const std::uint8_t *end, int number, ...)
{
    va_list args;
    va_start(args, number);
    Report(MSG_ERROR, start, end, number, &args);
    va_end(args);
}

void scanner_decode_to_string(std::string &out, const char *text, std::uint32_t textLength, std::uint8_t encoding,
                              std::uint32_t from, std::uint32_t to)
{
    if (!text || from >= to || from >= textLength)
        return;
    if (to > textLength)
        to = textLength;
    if (encoding == 2) {
        out.append(text + from, to - from);
        return;
    }
    // The decoders take their limits and reporting state from scanner_State, so the slice has to
    // be installed there for the time of the work, and quietly.
    ScannerState saved = scanner_State;
    std::memset(&scanner_State, 0, sizeof scanner_State);
    ScannerState &s = scanner_State;
    s.quiet = 1;
    s.textStart = reinterpret_cast<const std::uint8_t *>(text + from);
    s.textEnd = reinterpret_cast<const std::uint8_t *>(text + to);
    s.cur.pos = s.cur.lineStart = s.textStart;
    s.cur.line = 1;
    s.cur.shiftMode = 1;
    // A slice of a wider text keeps its own byte order: no mark to find.
    int n = encoding ? encoding : scanner_detect_encoding(s.textStart, s.textEnd, false);
    if (n == 4 || n == 7)
        n = n == 4 ? 5 : 8;
    s.encoding = static_cast<std::uint8_t>(n);
    const std::uint8_t *pos = s.cur.pos;
    TextDecoder *decoder = MakeDecoder(n, &pos);
    if (!decoder)
        decoder = new TextDecoder8Bit;
    s.decoder = decoder;
    const std::uint8_t *p = s.textStart;
    // A byte-order mark is looked for only when the slice includes the beginning of the text.
    if (from == 0)
        p = decoder->skip_byte_order_mark(p, s.textEnd);
    char escape[16];
    while (p < s.textEnd) {
        const std::uint8_t *next;
        std::uint32_t c = decoder->decode_char(p, s.textEnd, &next);
        // Makes sure the loop ends even if a decoder does not advance.
        if (next <= p)
            next = p + 1;
        p = next;
        // Zero characters are dropped, so the decoded part never holds a zero byte.
        if (c == 0)
            continue;
        if (c < 256) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(escape, sizeof escape, c < 0x10000 ? "\\u%04X" : "\\U%08X", c);
            out += escape;
        }
    }
    delete decoder;
    scanner_State = saved;
}

// Rewrites a literal's source bytes in decoded form when it is joined to a literal of another
// kind. With equal kinds, or no text, nothing changes; otherwise *text points to a new copy in the
// function pool, and the old text is not freed.
void scanner_convert_literal(std::int16_t fromKind, std::int16_t toKind, std::uint8_t encoding, const char **text,
                             std::uint32_t *length)
{
    if (fromKind == toKind || !*text)
        return;
    std::string decoded;
    scanner_decode_to_string(decoded, *text, *length, encoding, 0, *length);
    char *copy = static_cast<char *>(Mem_FunctionAlloc(static_cast<std::uint32_t>(decoded.size() + 1)));
    std::memcpy(copy, decoded.c_str(), decoded.size() + 1);
    *text = copy;
    *length = static_cast<std::uint32_t>(decoded.size());
}

void scanner_append_decoded_text(HandleBuffer *buffer, const char *text, std::uint32_t textLength,
                                 std::uint8_t encoding, std::uint32_t from, std::uint32_t to)
{
    std::string decoded;
    scanner_decode_to_string(decoded, text, textLength, encoding, from, to);
    if (!decoded.empty())
        HandleBuffer_AppendData(buffer, decoded.data(), static_cast<std::uint32_t>(decoded.size()));
}

// ---- set-up and spellings ---------------------------------------------------

namespace {

struct PunctRow {
    const char *spelling;
    std::int16_t code;
};

// Codes up to 255 are the characters themselves, and the digraphs at the end share the code of the
// usual spelling. The search by code takes the first match, so a new alternative spelling belongs
// after the main one.
const PunctRow kPunctuators[] = {
    {"#", 35},   {"##", -18},  {"/*", -17},   {"//", -17},  {"{", '{'},  {"}", '}'},  {"[", '['},  {"]", ']'},
    {"(", '('},  {")", ')'},   {";", ';'},    {":", ':'},   {".", '.'},  {"?", '?'},  {"+", '+'},  {"-", '-'},
    {"*", '*'},  {"/", '/'},   {"%", '%'},    {"^", '^'},   {"&", '&'},  {"|", '|'},  {"~", '~'},  {"!", '!'},
    {"=", '='},  {"<", '<'},   {">", '>'},    {",", ','},   {"*=", 350}, {"/=", 351}, {"%=", 352}, {"+=", 353},
    {"-=", 354}, {"<<=", 355}, {">>=", 356},  {"&=", 357},  {"^=", 358}, {"|=", 359}, {"||", 360}, {"&&", 361},
    {"==", 362}, {"!=", 363},  {"<=", 364},   {">=", 365},  {"<<", 366}, {">>", 367}, {"++", 368}, {"--", 369},
    {"->", 370}, {"...", 371}, {".*", 372},   {"->*", 373}, {"::", 374}, {"<%", '{'}, {"%>", '}'}, {"<:", '['},
    {":>", ']'}, {"%:", '#'},  {"%:%:", -18},
};

}  // namespace

// Prepares the scanner and forgets any default encoding, so scanner_set_default_encoding has to be
// called after it.
void scanner_init()
{
    BuildTables();
    gHaveDefaultEncoding = false;
    gDefaultEncoding.clear();
    if (!gDefaultDecoder)
        gDefaultDecoder = new TextDecoder8Bit;
    scanner_State.decoder = gDefaultDecoder;
}

void scanner_term()
{
    ScannerState &s = scanner_State;
    // The comparison needs gDefaultDecoder, so the state's decoder is released before the shared
    // one is deleted and cleared.
    if (s.decoder && s.decoder != gDefaultDecoder)
        delete s.decoder;
    s.decoder = nullptr;
    delete gJapaneseConverter;
    gJapaneseConverter = nullptr;
    // Lets a later use try to open the converter again.
    gJapaneseConverterTried = false;
    delete gDefaultDecoder;
    gDefaultDecoder = nullptr;
}

// Returns the scanner to its starting state for a new run: empty text, default decoder, a fresh
// pair filter, and no character marked as reported.
void scanner_setup()
{
    BuildTables();
    if (!gDefaultDecoder)
        gDefaultDecoder = new TextDecoder8Bit;
    TextDecoder *keep = scanner_State.decoder;
    if (keep && keep != gDefaultDecoder)
        delete keep;
    // The clearing would lose the decoder pointer, so the decoder has been freed just before.
    std::memset(&scanner_State, 0, sizeof scanner_State);
    scanner_State.decoder = gDefaultDecoder;
    std::memset(PunctPairFilter, 0, sizeof PunctPairFilter);
    // Enters each adjacent pair of each spelling. For "<<=" these are '<','<', whose difference is
    // 0 and selects bit 0, and '<','=', whose difference -1 gives bit 7 after the mask.
    for (const PunctRow &row : kPunctuators)
        for (std::size_t i = 1; row.spelling[i]; ++i)
            PunctPairFilter[PunctPairIndex(static_cast<unsigned char>(row.spelling[i - 1]),
                                           static_cast<unsigned char>(row.spelling[i]))] |=
                static_cast<std::uint8_t>(1u << ((static_cast<unsigned char>(row.spelling[i - 1]) -
                                                  static_cast<unsigned char>(row.spelling[i])) &
                                                 7));
    // Clears the marks left by the previous run, so that extended characters are diagnosed again.
    for (std::uint32_t c = 0; c < 65536; ++c)
        gCharClass[c] &= static_cast<std::uint8_t>(~CC_REPORTED);
    scanner_options_changed(nullptr);
}

// Drops the current text and the settings that belong to it, the comment characters and header
// mode. The default encoding and the other character classes stay.
void scanner_reset()
{
    ScannerState &s = scanner_State;
    if (s.decoder && s.decoder != gDefaultDecoder)
        delete s.decoder;
    std::memset(&s, 0, sizeof s);
    s.decoder = gDefaultDecoder;
    std::memset(gCommentChar, 0, sizeof gCommentChar);
    scanner_set_header_mode(false);
}

// Brings the tables into line with the options. The option is identified by its address within
// copts, and null means that any may have changed. The '$' sign is an identifier character only
// while its option is on.
void scanner_options_changed(const std::uint8_t *option)
{
    BuildTables();
    if (!option || option == &copts.dollar_identifiers) {
        if (copts.dollar_identifiers)
            gCharClass[U'$'] |= CC_IDENT;
        else
            gCharClass[U'$'] &= static_cast<std::uint8_t>(~CC_IDENT);
    }
}

// The spelling that follows from a code alone, or an empty string for tokens whose text varies.
// For codes up to 255 the result lies in a static buffer that the next such call overwrites.
const char *scanner_token_fixed_text(std::int16_t code)
{
    static char one[2];
    if (code == kLexEndOfLine)
        return "\n";
    if (code == kLexPaste)
        return "##";
    if (code < 0)
        return "";
    if (code > 255) {
        for (const PunctRow &row : kPunctuators)
            if (row.code == code)
                return row.spelling;
        return "";
    }
    one[0] = static_cast<char>(code);
    one[1] = 0;
    return one;
}

// The code of an exact spelling, else -6 if the text is the beginning of a longer one, else 0. The
// exact search must finish first: "->" gives 370 although "->*" continues it, while "%:%" gives
// -6. An empty text gives 0.
std::int16_t scanner_lookup_punctuator(const char *text)
{
    for (const PunctRow &row : kPunctuators)
        if (!std::strcmp(row.spelling, text))
            return row.code;
    std::size_t length = std::strlen(text);
    for (const PunctRow &row : kPunctuators)
        if (length && !std::strncmp(row.spelling, text, length))
            return -6;
    return 0;
}

void scanner_set_comment_char(int character, bool on)
{
    if (character >= 0 && character < 256)
        gCommentChar[character] = on;
}

bool scanner_is_comment_char(int character) { return character >= 0 && character < 256 && gCommentChar[character]; }

bool scanner_is_ident_char(std::uint32_t character)
{
    BuildTables();
    return character > 0xFFFF || (gCharClass[character] & CC_IDENT);
}

// ---- more spellings, classes and positions -------------------------------------

bool scanner_tokenhasfixedtext(const LexToken *token)
{
    std::int16_t code = token->code;
    if (code >= 0 && code <= 255)
        return token->text && static_cast<unsigned char>(token->text[0]) == code;
    if (code > 255) {
        const char *spelling = scanner_token_fixed_text(code);
        if (!*spelling) {
            CPreprocessor_InternalError(1, nullptr, __FILE__, "scanner_tokenhasfixedtext", __LINE__);
            return false;
        }
        return token->text && !std::strcmp(token->text, spelling);
    }
    // Among the negative codes only -18 to -20 and the line end are accepted without a look at the
    // text. The others carry their own text, and an unlisted code is an internal error.
    switch (code) {
    case -20:
    case -19:
    case -18:
    case kLexEndOfLine: return true;
    case -17:
    case -16:
    case -15:
    case -14:
    case -13:
    case -12:
    case -11:
    case -10:
    case -9:
    case -8:
    case -6:
    case kLexIdentifier: return false;
    }
    CPreprocessor_InternalError(1, nullptr, __FILE__, "scanner_tokenhasfixedtext", __LINE__);
    return false;
}

// The code of a character literal with this prefix, or 0 if the text is no such prefix. It must
// accept the same prefixes as ReadIdentifier.
std::int16_t scanner_char_prefix_code(const char *text)
{
    if (!std::strcmp(text, "L") || !std::strcmp(text, "l") || !std::strcmp(text, "__L16"))
        return -10;
    return !std::strcmp(text, "__L32") ? -11 : 0;
}

std::int16_t scanner_string_prefix_code(const char *text)
{
    std::int16_t code = scanner_char_prefix_code(text);
    // String codes lie three below the character codes: L gives -10 - 3 = -13 and __L32 gives -11
    // - 3 = -14.
    return code ? static_cast<std::int16_t>(code - 3) : 0;
}

// Changes the class for all later reading, in other files too. Characters above 0xFFFF have no
// entry and are ignored; they count as identifier characters anyway.
void scanner_set_ident_char(std::uint32_t character, bool on)
{
    BuildTables();
    if (character > 0xFFFF)
        return;
    if (on)
        gCharClass[character] |= CC_IDENT;
    else
        gCharClass[character] &= static_cast<std::uint8_t>(~CC_IDENT);
}

void scanner_set_digit_char(std::uint32_t character, bool on)
{
    BuildTables();
    if (character > 0xFFFF)
        return;
    if (on)
        gCharClass[character] |= CC_DIGIT;
    else
        gCharClass[character] &= static_cast<std::uint8_t>(~CC_DIGIT);
}

// Unlike the identifier test, this one answers no for characters above 0xFFFF.
bool scanner_is_digit_char(std::uint32_t character)
{
    BuildTables();
    return character <= 0xFFFF && (gCharClass[character] & CC_DIGIT);
}

// Consumes one logical character, with splices, trigraphs and universal character names resolved.
// 0 means the end of the text or that none is open, and the cursor then stays.
std::uint32_t scanner_next_char()
{
    if (!scanner_State.textStart)
        return 0;
    return Dispatch<NextCharOp>(&scanner_State.cur);
}

std::uint32_t scanner_peek_char()
{
    if (!scanner_State.textStart)
        return 0;
    // Works on a copy of the cursor, so nothing is consumed.
    ScannerPos c = scanner_State.cur;
    return Dispatch<NextCharOp>(&c);
}

const std::uint8_t *scanner_text_start() { return scanner_State.textStart; }

bool scanner_next_line()
{
    const std::uint8_t *before = scanner_State.cur.pos;
    scanner_seek_line(scanner_State.cur.line + 1);
    return scanner_State.cur.pos != before;
}

void scanner_previous_line()
{
    if (scanner_State.cur.line > 1)
        scanner_seek_line(scanner_State.cur.line - 1);
}

// Reads one token from a terminated string and tells whether it used up the whole text, which
// shows whether the characters form a single token. The caller sets whiteBefore and lineBreak in
// the token beforehand, since they are the starting flags of the read.
bool scanner_lex_string(LexToken *token, const char *text)
{
    ScannerState &s = scanner_State;
    ScannerState saved = s;
    s.textStart = reinterpret_cast<const std::uint8_t *>(text);
    s.textEnd = s.textStart + std::strlen(text);
    // The string is read as bytes whatever the encoding of the file, so the unit fields are set by
    // hand and the Byte reader is called without Dispatch.
    s.unitKind = UnitKind::Byte;
    s.unitSize = 1;
    s.hasShiftState = 0;
    // With no file, no line is entered in a table and diagnostics carry no position.
    s.file = nullptr;
    s.cur.pos = s.cur.lineStart = s.textStart;
    s.cur.line = 0;
    s.cur.spaceBefore = token->whiteBefore;
    s.cur.lineBreak = token->lineBreak;
    if (!s.decoder)
        s.decoder = gDefaultDecoder;
    Reader<UnitKind::Byte>::ReadToken(token);
    // Compared before the state is put back; afterwards the cursor belongs to the file again.
    bool whole = s.cur.pos == s.textEnd;
    TextDecoder *decoder = saved.decoder;
    s = saved;
    s.decoder = decoder;
    return whole;
}
