#include "FrontEnd/C/CPrepPosition.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"

namespace {

LexToken gLexerToken{};
bool gSkipping = false;

bool NothingRead()
{
    std::int32_t index;
    CPrep_GetTokenPosition(&index);
    return index == 0;
}

}  // namespace

void CPrep_GetSourceRef(SourceRef* out, const Token* token)
{
    if (token && token->pos.source)
        *out = token->pos;
    else if (!NothingRead())
        *out = CPrep_CurrentTokenRecord()->pos;
    else
        lexer_get_current_sourceref(out);
}

void CPrep_GetCurrentSourceRef(SourceRef* raw, SourceRef* flat)
{
    CPrep_GetSourceRef(raw, nullptr);
    *flat = *raw;
    CPrep_FlattenSourceRef(flat);
}

bool CPrep_FlattenSourceRef(SourceRef* ref)
{
    if (!ref || !ref->source || ref->source == SourceRef_NoPosition())
        return false;
    lexer_flattensourceref(ref, !copts.nosyminline);
    return true;
}

std::uint32_t CPrep_GetSourceRefOffset(const SourceRef* ref) { return SourceRef_Offset(*ref); }

std::uint32_t CPrep_BrowserFileOffset()
{
    if (NothingRead())
        return 1 + SourceRef_Offset(gLexerToken.pos);
    return 1 + SourceRef_Offset(CPrep_CurrentTokenRecord()->pos);
}

void CPrep_BrowserFilePosition(SourceFile** file, std::uint32_t* offset)
{
    const SourceRef& pos = NothingRead() ? gLexerToken.pos : CPrep_CurrentTokenRecord()->pos;
    SourceFile* source = pos.source;
    // The browse recorder's all-files switch comes with browsing.
    if (source && source != SourceRef_NoPosition() && source->kind == kSourceFileKindFile && source->fileId &&
        (source->flags & kSourceFileBrowse)) {
        *file = source;
        *offset = 1 + SourceRef_Offset(pos);
    } else {
        *file = nullptr;
        *offset = 0;
    }
}

void CPrep_SetLexerToken(const LexToken* token) { gLexerToken = *token; }
const LexToken* CPrep_LexerToken() { return &gLexerToken; }

void CPrep_Error(int number) { lexer_error(&gLexerToken, number); }
void CPrep_ErrorArg(int number, const char* arg) { lexer_error(&gLexerToken, number, arg); }

void CPrep_FatalError(int number)
{
    lexer_error(&gLexerToken, number);
    CError_JumpToRecovery();
}

void CPrep_Warning(int number) { lexer_warning(&gLexerToken, number); }
void CPrep_WarningArg(int number, const char* arg) { lexer_warning(&gLexerToken, number, arg); }
const char* CPrep_ContextText() { return lexer_context_text(false, true); }

bool CPrep_IsSkipping() { return gSkipping; }
void CPrep_SetSkipping(bool on) { gSkipping = on; }

void CPrep_ResetTokenPosition()
{
    gLexerToken = LexToken{};
    gSkipping = false;
}
