// libFuzzer target: any bytes as a source text, through the decoders, the
// scanner and the token reader on a buffer alone. The first byte picks the
// encoding, the second the language options.
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/SourceText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    static bool started = false;
    if (!started) {
        scanner_init();
        started = true;
    }
    std::uint8_t encoding = data[0] % 13;
    std::uint8_t flags = data[1];
    std::memset(&copts, 0, sizeof copts);
    copts.trigraphs = flags & 1;
    copts.cplusplus = (flags >> 1) & 1;
    copts.c9x = (flags >> 2) & 1;
    copts.ANSI_strict = (flags >> 3) & 1;
    copts.keepcomments = (flags >> 4) & 1;
    copts.multibyteaware = (flags >> 5) & 1;
    copts.dollar_identifiers = (flags >> 6) & 1;
    scanner_setup();
    // The text lives in its own block, so that reading past it is caught.
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    SourceFile file{};
    file.text = text.data();
    file.length = static_cast<std::uint32_t>(text.size());
    file.encoding = encoding;
    scanner_begin_text(&file);
    scanner_set_header_mode((flags & 0x80) != 0);
    LexToken token{};
    std::size_t tokens = 0;
    const std::uint8_t *last = nullptr;
    // Every token moves on, so the count is bounded by the units of text.
    while (scanner_readtoken(&token) != 0) {
        if (token.length && !token.text)
            __builtin_trap();
        if (scanner_State.cur.pos == last && token.code != kLexEndOfLine)
            __builtin_trap();
        last = scanner_State.cur.pos;
        if (++tokens > text.size() + 1)
            __builtin_trap();
        if (tokens % 7 == 0) {
            scanner_peek_token(nullptr);
            scanner_skip_line();
        }
    }
    scanner_set_header_mode(false);
    std::string decoded;
    scanner_decode_to_string(decoded, file.text, file.length, encoding ? encoding : 2, 0, file.length);
    std::uint32_t lines = sourcetext_line_count(&file);
    if (lines) {
        std::uint32_t line = sourcetext_line_of_offset(&file, file.length / 2);
        if (line == 0 || line > sourcetext_line_count(&file))
            __builtin_trap();
        scanner_seek_line(lines + 3);
    }
    scanner_reset();
    sourcetext_free_lines(&file);
    return 0;
}
