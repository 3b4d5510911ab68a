#include "FrontEnd/Common/CPrepLexer.h"

#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"

#include <cstdio>
#include <cstring>

LexerStandIn lexer_StandIn;
std::int32_t lexer_StandInTotalLines = 0;
SourceFile* lexer_StandInLineTarget = nullptr;

namespace {
int gCharClass[256];
}

void lexer_ResetStandIn()
{
    lexer_StandIn = LexerStandIn{};
    std::memset(gCharClass, 0, sizeof gCharClass);
}

std::int16_t lexer_next_token(LexToken* token)
{
    LexerStandIn& in = lexer_StandIn;
    if (in.next >= in.tokens.size()) {
        *token = LexToken{};
        return 0;
    }
    if (in.beforeToken)
        in.beforeToken(in.next);
    *token = in.tokens[in.next++];
    if (token->pos.source) {
        in.file = token->pos.source;
        in.fileName = token->pos.source->name;
    }
    if (token->code != kLexEndOfLine)
        in.line = static_cast<std::int32_t>(SourceRef_Line(token->pos));
    return token->code;
}

const char* lexer_get_token_text(const LexToken* token, int)
{
    return token->text ? token->text : "";
}

void lexer_flattensourceref(SourceRef*, int) {}

SourceFile* lexer_get_current_file() { return lexer_StandIn.haveStream ? lexer_StandIn.file : nullptr; }
NameNode* lexer_get_current_filename() { return lexer_StandIn.haveStream ? lexer_StandIn.fileName : nullptr; }
std::int32_t lexer_get_current_linenum() { return lexer_StandIn.line; }
std::int32_t lexer_get_current_line() { return lexer_StandIn.haveStream ? lexer_StandIn.depth : 0; }
bool lexer_get_stream_flag() { return lexer_StandIn.haveStream ? lexer_StandIn.noMarker : true; }

void lexer_set_char_class(int character, int charClass) { gCharClass[character & 0xFF] = charClass; }
int lexer_StandInCharClass(int character) { return gCharClass[character & 0xFF]; }

std::int32_t lexer_get_total_lines() { return lexer_StandInTotalLines; }

bool lexer_format_sourceref(KXMessageRef* out, char* excerpt, std::uint32_t excerptSize, const SourceRef* ref,
                            std::int32_t, std::int32_t, std::uint8_t secondForm)
{
    if (!ref || !ref->source || ref->source == SourceRef_NoPosition())
        return false;
    const SourceFile* file = ref->source;
    if (secondForm) {
        if (file->kind != kSourceFileKindLine || !lexer_StandInLineTarget || !copts.msg_show_lineref ||
            !copts.msg_show_realref)
            return false;
        file = lexer_StandInLineTarget;
    }
    const char* path = file->name ? file->name->text : "";
    std::uint32_t offset = SourceRef_Offset(*ref);
    const char* token = file->text && offset <= file->length ? file->text + offset : nullptr;
    const char* line = Msg_MakeSourceRef(out, file->text, file->length, token, 1, path, SourceRef_Line(*ref));
    if (excerpt && excerptSize)
        std::snprintf(excerpt, excerptSize, "%s", line);
    return true;
}
