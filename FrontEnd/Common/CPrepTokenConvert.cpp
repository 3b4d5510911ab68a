// Stand-in of the token conversion until the keyword table and the
// literals are built: identifiers stay identifiers (no keywords), integers
// get their value (decimal, octal, hexadecimal, suffixes dropped),
// floating numbers their double, a character constant the code of its
// first character, strings keep their text as written between the quotes.
#include "FrontEnd/Common/CPrepParserToken.h"

#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/NameTable.h"

#include <cstdlib>
#include <cstring>

std::int16_t lexer_convert_token(const LexToken* token, Token* out, bool, bool)
{
    *out = Token{};
    out->pos = token->pos;
    out->flags1 = token->whiteBefore;
    out->flags2 = token->lineBreak;
    const char* text = token->text ? token->text : "";
    switch (token->code) {
    case kLexIdentifier:
        out->code = -3;
        out->name = token->name ? token->name : NameTable_GetName(text);
        break;
    case kLexNumber: {
        bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        bool isFloat = std::strpbrk(text, hex ? ".pP" : ".eE") != nullptr;
        if (isFloat) {
            out->code = -2;
            out->floating = std::strtod(text, nullptr);
        } else {
            std::uint8_t overflow = 0;
            out->code = -1;
            if (hex)
                CInt64_ScanHexString(&out->integer, text + 2, &overflow);
            else if (text[0] == '0')
                CInt64_ScanOctString(&out->integer, text, &overflow);
            else
                CInt64_ScanDecString(&out->integer, text, &overflow);
        }
        break;
    }
    case -9:
    case -10:
    case -11:
        out->code = -1;
        out->integer = CInt64_FromLongLong(static_cast<unsigned char>(text[0]));
        break;
    case -12:
    case -13:
    case -14:
        out->code = token->code == -12 ? -4 : -5;
        out->text = text;
        out->textLength = token->length & 0x7FFFFFFFu;
        break;
    case kLexEndOfLine:
    case kLexEndOfInput:
        out->code = token->code;
        break;
    default:
        out->code = token->code > 0 ? token->code : -6;
        break;
    }
    return out->code;
}
