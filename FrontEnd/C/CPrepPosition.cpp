#include "FrontEnd/C/CPrepPosition.h"

#include "BackEnd/Common/Coff/ObjGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

LexToken gLexerToken{};
bool gSkipping = false;
SourceFile *gDebugSourceFile = nullptr;

bool InSource(const SourceRef &ref, const SourceFile *source) { return ref.source && ref.source == source; }

// Index 0 means that nothing has been read since the token buffer was reset, so callers ask this
// before they use CPrep_CurrentTokenRecord.
bool NothingRead()
{
    std::int32_t index;
    CPrep_GetTokenPosition(&index);
    return index == 0;
}

}  // namespace

void CPrep_GetSourceRef(SourceRef *out, const Token *token)
{
    if (token && token->pos.source)
        *out = token->pos;
    else if (!NothingRead())
        *out = CPrep_CurrentTokenRecord()->pos;
    else
        lexer_get_current_sourceref(out);
}

void CPrep_GetCurrentSourceRef(SourceRef *raw, SourceRef *flat)
{
    CPrep_GetSourceRef(raw, nullptr);
    *flat = *raw;
    CPrep_FlattenSourceRef(flat);
}

bool CPrep_FlattenSourceRef(SourceRef *ref)
{
    // A null source and the SourceRef_NoPosition marker both count as no position; the reference
    // is then left as it was.
    if (!ref || !ref->source || ref->source == SourceRef_NoPosition())
        return false;
    lexer_flattensourceref(ref, !copts.nosyminline);
    return true;
}

std::uint32_t CPrep_GetSourceRefOffset(const SourceRef *ref) { return SourceRef_Offset(*ref); }

// The added 1 keeps 0 free for no position: a token at offset 0 gives 1, as in
// CPrep_BrowserFilePosition.
std::uint32_t CPrep_BrowserFileOffset()
{
    if (NothingRead())
        return 1 + SourceRef_Offset(gLexerToken.pos);
    return 1 + SourceRef_Offset(CPrep_CurrentTokenRecord()->pos);
}

void CPrep_BrowserFilePosition(SourceFile **file, std::uint32_t *offset)
{
    const SourceRef &pos = NothingRead() ? gLexerToken.pos : CPrep_CurrentTokenRecord()->pos;
    SourceFile *source = pos.source;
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

// Returns the range's offset from before the call. With nosyminline the range is overwritten by
// the flattened current position; otherwise line and offset are raised separately, and only from a
// token of the range's own source.
std::uint32_t CPrep_ExtendSourceRange(SourceRef *range, const Token *token)
{
    std::uint32_t old = SourceRef_Offset(*range);
    SourceRef pos{};
    if (!copts.nosyminline) {
        CPrep_GetCurrentSourceRef(&pos, range);
        return old;
    }
    if (token && InSource(token->pos, range->source))
        pos = token->pos;
    else if (!NothingRead() && InSource(CPrep_CurrentTokenRecord()->pos, range->source))
        pos = CPrep_CurrentTokenRecord()->pos;
    else
        return old;  // where the range's source is being read comes with the include stack's positions
    CPrep_FlattenSourceRef(&pos);
    if (SourceRef_Line(*range) < SourceRef_Line(pos))
        range->line = (range->line & ~0x03FFFFFFu) | SourceRef_Line(pos);
    if (SourceRef_Offset(*range) < SourceRef_Offset(pos))
        range->offset = (range->offset & ~0x0FFFFFFFu) | SourceRef_Offset(pos);
    return old;
}

void CPrep_SetDebugSourceFile(const SourceRef *ref)
{
    SourceRef flat = *ref;
    if (!CPrep_FlattenSourceRef(&flat) || flat.source == gDebugSourceFile)
        return;
    // Recorded before the precompiling test, so a file met while precompiling counts as announced
    // although the object generator is not told.
    gDebugSourceFile = flat.source;
    if (Compiler_CurrentState && Compiler_CurrentState->precompiling)
        return;
    SourceFile *file = flat.source;
    if (file == CPreprocessor_GetMainFile() || (file->flags & kSourceFileMain)) {
        ObjGen_SetSourceFile(nullptr, file->modTime, false);
        return;
    }
    std::uint32_t time = file->kind == kSourceFileKindText ? std::uint32_t(std::time(nullptr)) : file->modTime;
    ObjGen_SetSourceFile(file->name, time, false);
}

char *CPrep_CurrentFileName(char *buffer, bool mainFile, bool quoted)
{
    SourceFile *file = mainFile ? CPreprocessor_GetMainFile() : lexer_get_current_file();
    const char *name = file && file->name ? file->name->text : "";
    if (const char *slash = std::strrchr(name, '/'))
        name = slash + 1;
    std::size_t length = std::strlen(name);
    // The three extra bytes hold two quotes and the terminator: b.c needs 3 + 3 = 6 when quoted. A
    // caller's own buffer must have that room too.
    if (!buffer)
        buffer = static_cast<char *>(Mem_GlobalAlloc(static_cast<std::uint32_t>(length + 3)));
    if (quoted)
        std::snprintf(buffer, length + 3, "\"%s\"", name);
    else
        std::memcpy(buffer, name, length + 1);
    return buffer;
}

SourceFile *CPrep_BrowserCurrentFile()
{
    SourceRef pos;
    lexer_get_current_sourceref(&pos);
    lexer_flattensourceref(&pos, 0);
    return pos.source && pos.source != SourceRef_NoPosition() && pos.source->kind == kSourceFileKindFile ? pos.source
                                                                                                         : nullptr;
}

void CPrep_ReportOutsideAsm(std::int32_t code, const char *text, bool isWarning)
{
    std::uint8_t saved = AsmMode;
    AsmMode = 0;
    CError_Report(code, text, 0, isWarning);
    AsmMode = saved;
}

void CPrep_SetLexerToken(const LexToken *token) { gLexerToken = *token; }
const LexToken *CPrep_LexerToken() { return &gLexerToken; }

void CPrep_Error(int number) { lexer_error(&gLexerToken, number); }
void CPrep_ErrorArg(int number, const char *arg) { lexer_error(&gLexerToken, number, arg); }

void CPrep_FatalError(int number)
{
    lexer_error(&gLexerToken, number);
    CError_JumpToRecovery();
}

void CPrep_Warning(int number) { lexer_warning(&gLexerToken, number); }
void CPrep_WarningArg(int number, const char *arg) { lexer_warning(&gLexerToken, number, arg); }
const char *CPrep_ContextText() { return lexer_context_text(false, true); }

bool CPrep_IsSkipping() { return gSkipping; }
void CPrep_SetSkipping(bool on) { gSkipping = on; }

void CPrep_ResetTokenPosition()
{
    gLexerToken = LexToken{};
    gDebugSourceFile = nullptr;
    gSkipping = false;
}
