#include "FrontEnd/Common/CPrepScanner.h"

#include "FrontEnd/Common/HandleBuffer.h"

#include <cstring>

std::uint8_t PunctPairFilter[kPunctPairFilterSize];

namespace {

// The multi-character punctuators of C and C++.
const char* const kPunctuators[] = {
    "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "*=", "/=", "%=", "+=", "-=",
    "<<=", ">>=", "&=", "^=", "|=", "##", "::", ".*", "->*", "...",
};

void SetPair(signed char p, signed char c)
{
    int byte = ((p * 16) ^ c) % kPunctPairFilterSize;
    if (byte < 0)
        byte += kPunctPairFilterSize;
    PunctPairFilter[byte] |= static_cast<std::uint8_t>(1u << ((p - c) & 7));
}

}  // namespace

void scanner_setup_punctuator_pairs()
{
    std::memset(PunctPairFilter, 0, sizeof PunctPairFilter);
    for (const char* spelling : kPunctuators)
        for (std::size_t i = 1; spelling[i]; ++i)
            SetPair(static_cast<signed char>(spelling[i - 1]), static_cast<signed char>(spelling[i]));
}

void scanner_append_text(HandleBuffer* buffer, const char* text, std::uint8_t, std::uint32_t from,
                         std::uint32_t to)
{
    if (text && from < to)
        HandleBuffer_AppendData(buffer, text + from, to - from);
}

const char* scanner_StandInEncoding = nullptr;

void scanner_set_source_encoding(const char* encoding, std::uint8_t)
{
    scanner_StandInEncoding = encoding;
}
