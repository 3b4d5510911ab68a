// The source scanner: preprocessing tokens out of one source text in any
// supported encoding.
//
// A text is read through a decoder object (the TextDecoder classes) that
// fixes its code-unit width and how one character is decoded; the token
// reader is one routine instantiated per code-unit kind. Everything that
// belongs to the text being scanned lives in ScannerState, which the lexer
// copies away and back when it switches input streams. The scanner works on
// a buffer alone: a SourceFile with a text pointer and a length is all it
// needs, so it can run without a compile.
#pragma once

#include "FrontEnd/Common/CPrepLexer.h"

#include <cstdarg>
#include <cstdint>
#include <string>

struct HandleBuffer;
struct NameNode;
struct SourceFile;

// Token codes of the scanner and the lexer.
enum : std::int16_t {
    kLexEndOfInput = 0,
    kLexIdentifier = -3,
    kLexWideChar = -6,  // a character above U+00FF that is no identifier character
    kLexEndOfLine = -7,
    kLexNumber = -8,
    kLexCharLiteral = -9,     // plain; -10 L, l or __L16; -11 __L32
    kLexStringLiteral = -12,  // plain; -13 L, l or __L16; -14 __L32
    kLexHeaderQuoted = -15,
    kLexHeaderAngled = -16,
    kLexComment = -17,  // only while keepcomments is on
    kLexPaste = -18,    // ## or %:%:
};

struct LexToken {
    std::int16_t code;
    std::uint8_t whiteBefore;  // white space, a comment or a splice came before the token
    std::uint8_t lineBreak;    // a line end (or the start of the text) came before it
    NameNode *name;            // identifiers, when the lexer interned them
    SourceRef pos;
    std::uint32_t length;        // bytes of `text`
    const char *text;            // valid until the next token is read
    std::uint32_t sourceLength;  // bytes of source from the token start to its end
};

// For each two adjacent characters p, c of a punctuator: bit ((p - c) & 7) of
// byte ((p * 16) ^ c) % 312, characters taken as unsigned bytes so that no
// character gives a negative index.
inline constexpr int kPunctPairFilterSize = 312;
extern std::uint8_t PunctPairFilter[kPunctPairFilterSize];
inline int PunctPairIndex(unsigned char p, unsigned char c) { return ((p * 16u) ^ c) % kPunctPairFilterSize; }

class TextDecoder;

// Which instance of the token reader a decoder uses.
enum class UnitKind : std::uint8_t { Byte, U16LE, U16BE, U32LE, U32BE };

// A saved position: pos, the mode/flag word, lineStart and line.
struct ScannerPos {
    const std::uint8_t *pos;
    std::uint8_t shiftMode;
    std::uint8_t spaceBefore;
    std::uint8_t lineBreak;
    const std::uint8_t *lineStart;
    std::uint32_t line;
};

struct ScannerState {
    SourceFile *file;
    const std::uint8_t *textStart;
    const std::uint8_t *textEnd;
    std::uint8_t encoding;
    std::uint8_t unitSize;
    std::uint8_t quiet;
    TextDecoder *decoder;
    std::uint8_t hasShiftState;
    UnitKind unitKind;
    ScannerPos cur;
    ScannerPos token;  // the position at the start of the last token read
    const std::uint8_t *utf8ReportedUpTo;
};

// The character decoders. decode_char answers the character at `p` and the
// position after it; U+FFFF marks a spot that could not be decoded.
class TextDecoder {
public:
    virtual ~TextDecoder() = default;
    virtual bool has_shift_state() const { return false; }
    virtual void activate() {}
    virtual void skip_escapes(const std::uint8_t *& /*p*/, const std::uint8_t * /*end*/, std::uint8_t & /*mode*/) {}
    virtual const std::uint8_t *skip_byte_order_mark(const std::uint8_t *p, const std::uint8_t * /*end*/) { return p; }
    virtual int unit_size() const { return 1; }
    virtual UnitKind unit_kind() const { return UnitKind::Byte; }
    virtual std::uint32_t decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next);
};

class TextDecoder8Bit : public TextDecoder {};

class TextDecoderUTF8 : public TextDecoder {
public:
    const std::uint8_t *skip_byte_order_mark(const std::uint8_t *p, const std::uint8_t *end) override;
    std::uint32_t decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next) override;
};

class TextDecoderUTF16 : public TextDecoder {
public:
    explicit TextDecoderUTF16(bool bigEndian) : big_(bigEndian) {}
    const std::uint8_t *skip_byte_order_mark(const std::uint8_t *p, const std::uint8_t *end) override;
    int unit_size() const override { return 2; }
    UnitKind unit_kind() const override { return big_ ? UnitKind::U16BE : UnitKind::U16LE; }
    std::uint32_t decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next) override;

private:
    bool big_;
};

class TextDecoderUCS4 : public TextDecoder {
public:
    explicit TextDecoderUCS4(bool bigEndian) : big_(bigEndian) {}
    const std::uint8_t *skip_byte_order_mark(const std::uint8_t *p, const std::uint8_t *end) override;
    int unit_size() const override { return 4; }
    UnitKind unit_kind() const override { return big_ ? UnitKind::U32BE : UnitKind::U32LE; }
    std::uint32_t decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next) override;

private:
    bool big_;
};

// A decoder over a 256-entry table of single bytes, completed by a slower
// conversion for bytes the table does not map.
class TextDecoderTable : public TextDecoder {
public:
    virtual std::uint32_t map_code(std::uint16_t code) { return code; }
    virtual void build_table();
};

// A character set of the host converter (iconv), converted to UCS-4LE.
class TextDecoderIconv : public TextDecoderTable {
public:
    TextDecoderIconv(const char *name, void *handle) : name_(name), handle_(handle) {}
    ~TextDecoderIconv() override;
    void activate() override;
    std::uint32_t decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next) override;
    std::uint32_t map_code(std::uint16_t code) override;
    const char *name() const { return name_; }

private:
    const char *name_;
    void *handle_;
};

// ISO-2022-JP, and EUC-JP or Shift-JIS when the host converter lacks them:
// two-byte codes go through the Japanese converter's map_code.
class TextDecoderJapanese : public TextDecoder {
public:
    enum Variant { ISO2022JP, EUCJP, ShiftJIS };
    explicit TextDecoderJapanese(Variant variant) : variant_(variant) {}
    bool has_shift_state() const override { return variant_ == ISO2022JP; }
    void skip_escapes(const std::uint8_t *&p, const std::uint8_t *end, std::uint8_t &mode) override;
    std::uint32_t decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next) override;

private:
    Variant variant_;
    std::uint8_t mode_ = 1;
};

// The scanner's state of the current text.
extern ScannerState scanner_State;

// Process-wide set-up and tear-down; per-run set-up and reset.
void scanner_init();
void scanner_term();
void scanner_setup();
void scanner_reset();
// `option` points at the changed byte of the compiler options, or null for all.
void scanner_options_changed(const std::uint8_t *option);

// How the scanner reports: the message module's numbered report, set by the
// preprocessor per file. Without one nothing is reported.
using ScannerReportHook = void (*)(int type, const KXMessageRef *ref, const char *excerpt, int number, va_list *args);
void scanner_set_report_hook(ScannerReportHook hook);

// Texts and decoders.
void scanner_begin_text(SourceFile *file);
void scanner_init_decoder(int encoding);
void scanner_set_default_encoding(const char *name, bool forced);
bool scanner_set_encoding(const char *name);
TextDecoder *getdecoder(const char *name, bool report);
void scanner_activate_decoder();
void scanner_restore_default_decoder();
std::uint32_t scanner_decode_char(const std::uint8_t *p, const std::uint8_t *end, const std::uint8_t **next);
// Appends the decoded characters of text[from, to): below 256 as bytes,
// others as \uXXXX or \UXXXXXXXX.
void scanner_append_decoded_text(HandleBuffer *buffer, const char *text, std::uint32_t textLength,
                                 std::uint8_t encoding, std::uint32_t from, std::uint32_t to);
void scanner_decode_to_string(std::string &out, const char *text, std::uint32_t textLength, std::uint8_t encoding,
                              std::uint32_t from, std::uint32_t to);
// Rewrites a string literal's text, read in the given encoding, for a
// literal of another kind: the characters decoded, escaped as
// scanner_append_decoded_text writes them; a copy in the per-function pool.
void scanner_convert_literal(std::int16_t fromKind, std::int16_t toKind, std::uint8_t encoding, const char **text,
                             std::uint32_t *length);
// The encoding number of a name of the encoding table, -1 when not listed.
int scanner_encoding_number(const char *name);
// The encoding that detection chooses for a text (0 is never answered).
int scanner_detect_encoding(const std::uint8_t *text, const std::uint8_t *end, bool multibyteaware);

// Tokens.
std::int16_t scanner_readtoken(LexToken *token);
std::int16_t scanner_peek_token(LexToken *token);
void scanner_unread_token();
bool scanner_skip_line();
// In a skipped group at a line start: drops a line that can hold no
// directive, with its line end; false, with nothing read, for other lines.
bool scanner_skip_inert_line();
// One token of a NUL-terminated 8-bit text, the current text left as it
// was; true when the token took the whole text.
bool scanner_lex_string(LexToken *token, const char *text);
// The logical character at the position (universal character names
// decoded, splices joined); the first moves past it.
std::uint32_t scanner_next_char();
std::uint32_t scanner_peek_char();
void scanner_set_header_mode(bool on);
bool scanner_in_header_mode();

// Positions and lines.
void scanner_getpos(ScannerPos *pos);
void scanner_setpos(const ScannerPos *pos);
void scanner_seek_line(std::uint32_t line);
bool scanner_next_line();
void scanner_previous_line();
const std::uint8_t *scanner_text_start();
void scanner_getlinetable(SourceFile *file);
bool scanner_set_quiet(bool on);
// The source length of the token at `offset` of the file's text (at least 1).
std::uint32_t scanner_token_length_at(SourceFile *file, std::uint32_t offset);
void scanner_warning(const std::uint8_t *start, const std::uint8_t *end, int number, ...);
void scanner_error(const std::uint8_t *start, const std::uint8_t *end, int number, ...);

// Spellings and classes.
const char *scanner_token_fixed_text(std::int16_t code);
std::int16_t scanner_lookup_punctuator(const char *text);
bool scanner_tokenhasfixedtext(const LexToken *token);
// For an identifier spelling before a quote: -10 / -13 for L, l and __L16,
// -11 / -14 for __L32, else 0.
std::int16_t scanner_char_prefix_code(const char *text);
std::int16_t scanner_string_prefix_code(const char *text);
void scanner_set_ident_char(std::uint32_t character, bool on);
void scanner_set_digit_char(std::uint32_t character, bool on);
bool scanner_is_digit_char(std::uint32_t character);
void scanner_set_comment_char(int character, bool on);
bool scanner_is_comment_char(int character);
bool scanner_is_ident_char(std::uint32_t character);
