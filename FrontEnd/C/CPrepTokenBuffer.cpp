// The parser's token stream: one growable array of token records that the
// lexer fills on demand, with look-ahead, back-up, saved positions, the
// splicing of recorded lists and the recorders; and the readers of the
// current #pragma line.
#include "FrontEnd/C/CPrep.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepMacro.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

std::int16_t CurTokenCode = 0;
std::uint8_t CurTokenFlags = 0;
CInt64 CurTokenInt{};
double CurTokenFloat = 0;
NameNode *CurTokenName = nullptr;
const char *CurTokenText = nullptr;
std::int32_t CurTokenLength = 0;
std::uint16_t CurTokenTextFlag = 0;
std::int16_t CurTokenSubCode = 0;
std::uint8_t AsmMode = 0;
// While this is zero CPrep_GetToken steps over line ends, waiting or fresh; otherwise it returns
// them as CTOK_EOL.
std::uint8_t KeepNewlineTokens = 0;
std::uint8_t PragmaExpandMacros = 1;

namespace {

constexpr std::uint32_t kGrowStep = 1024;

Token *gBuffer = nullptr;     // record 0
std::uint32_t gCapacity = 0;  // records
std::uint32_t gPos = 0;       // index of the next record to read
std::int32_t gLookAhead = 0;  // records at gPos already read from the lexer
std::uint64_t gBase = 0;      // records consumed before the last reset
// The lexer's token behind the record read last, kept so that it can be
// converted again with another keyword choice.
LexToken gLastLex{};
// Owns the characters that gLastLex.text points at, so the two have to be replaced together.
std::string gLastLexText;
std::uint32_t gLastLexSlot = 0;  // its record's index, + 1 (0: none)

// Fills only the globals that belong to the token's kind; the others keep what an earlier token
// left there, so they mean something only after the code has been checked. CurTokenCode is left to
// the caller. For numbers CurTokenLength repeats the sub-code.
void Publish(const Token &t)
{
    CurTokenFlags = t.flags1;
    switch (t.code) {
    case CTOK_INTEGER:
        CurTokenInt = t.integer;
        CurTokenSubCode = t.subCode;
        CurTokenLength = t.subCode;
        break;
    case CTOK_FLOATING:
        CurTokenFloat = t.floating;
        CurTokenSubCode = t.subCode;
        CurTokenLength = t.subCode;
        break;
    case CTOK_IDENT: CurTokenName = t.name; break;
    case CTOK_STRING:
    case CTOK_WSTRING:
        CurTokenText = t.text;
        // Bits 0-30, sign-extended from bit 30.
        CurTokenLength = static_cast<std::int32_t>(t.textLength << 1) >> 1;
        // The top bit travels apart from the length: 0x80000005 publishes length 5 and flag 1.
        CurTokenTextFlag = static_cast<std::uint16_t>(t.textLength >> 31);
        CurTokenSubCode = t.subCode;
        break;
    default: break;
    }
}

// May move the buffer, so a Token pointer or reference held across a call goes stale. The capacity
// is in records, not bytes.
void Resize(std::uint32_t capacity)
{
    void *grown = std::realloc(gBuffer, std::size_t(capacity) * sizeof(Token));
    if (!grown)
        CError_Abort();
    gBuffer = static_cast<Token *>(grown);
    gCapacity = capacity;
}

void EnsureBuffer()
{
    if (!gBuffer)
        Resize(kGrowStep);
}

// Checks that n of the records waiting at gPos can be taken; zero is allowed.
void CheckPending(std::int32_t n)
{
    if (n < 0 || n > gLookAhead)
        CError_Internal(__FILE__, __LINE__);
}

// Recording: the records from `from` on, `count` of them, copied into a
// pool.
void CopyOut(TokenList *list, std::uint32_t from, std::uint32_t count, bool functionPool)
{
    list->count = count;
    // An empty range leaves a null pointer and takes nothing from the pool.
    list->tokens = nullptr;
    if (!count)
        return;
    std::uint32_t bytes = count * static_cast<std::uint32_t>(sizeof(Token));
    list->tokens = static_cast<Token *>(functionPool ? Mem_FunctionAlloc(bytes) : Mem_GlobalAlloc(bytes));
    std::memcpy(static_cast<void *>(list->tokens), gBuffer + from, bytes);
}

// The identifier hook sees a copy of the record just read; what it changes
// goes back into the buffer.
void ApplyHook(CPrepIdentifierHook hook)
{
    if (!hook || CurTokenCode != CTOK_IDENT || gPos == 0)
        return;
    // A pointer into gBuffer would go stale if the hook made the buffer grow, which is also why
    // the slot is looked up again afterwards. Of the published values only the code is refreshed
    // here.
    Token copy = gBuffer[gPos - 1];
    hook(&copy);
    gBuffer[gPos - 1] = copy;
    CurTokenCode = copy.code;
}

std::int16_t Read() { return CurTokenCode = CPrep_GetToken(true); }

// Turns line ends on for a scope and puts the previous setting back on every exit, early returns
// included. The collectors depend on it: they count one per token read, and a waiting line end
// that was silently stepped over would use a slot without being counted, cutting the copied run
// short.
struct KeepNewlines {
    std::uint8_t saved = KeepNewlineTokens;
    KeepNewlines() { KeepNewlineTokens = 1; }
    ~KeepNewlines() { KeepNewlineTokens = saved; }
};

// Reads to the next `{` (counting records); false at `;` or the end.
bool ReadToBrace(CPrepIdentifierHook hook, std::uint32_t *count)
{
    for (;;) {
        std::int16_t code = Read();
        // The token that ends the search is counted too: a caller holding 1 for `:` that reads `a
        // ( 1 ) {` ends with 6.
        ++*count;
        ApplyHook(hook);
        if (code == '{')
            return true;
        if (code == ';' || code == 0)
            return false;
    }
}

}  // namespace

void CPrep_InitTokenBuffer()
{
    CPrep_FreeTokenBuffer();
    Resize(kGrowStep);
    KeepNewlineTokens = 0;
    AsmMode = 0;
    PragmaExpandMacros = 1;
    CurTokenCode = 0;
}

void CPrep_FreeTokenBuffer()
{
    std::free(gBuffer);
    gBuffer = nullptr;
    gCapacity = gPos = 0;
    gLookAhead = 0;
    gBase = 0;
    gLastLex = LexToken{};
    gLastLexText.clear();
    gLastLexSlot = 0;
}

// Returns the code without storing it in CurTokenCode. The keyword choice matters only for a token
// fresh from the lexer; a waiting record is served as it was converted earlier.
std::int16_t CPrep_GetToken(bool lookUpKeywords)
{
    EnsureBuffer();
    while (gLookAhead >= 1) {
        const Token &t = gBuffer[gPos];
        Publish(t);
        ++gPos;
        --gLookAhead;
        if (t.code == CTOK_EOL && !KeepNewlineTokens)
            continue;
        return t.code;
    }
    // The lexer may carry out a directive whose handler reads the stream
    // itself (a pragma naming a declaration), which can move or grow the
    // buffer: the token goes into its slot only once the lexer is back.
    LexToken scratch{};
    Token fresh{};
    std::int16_t code;
    do {
        code = lexer_get_parser_token(&scratch, &fresh, KeepNewlineTokens, AsmMode, lookUpKeywords);
        Publish(fresh);
    } while (code == CTOK_EOL && !KeepNewlineTokens);
    // Tested after the lexer is back, because a directive handler may have moved gPos or changed
    // the capacity. One slot beyond the new record stays free: at capacity 1024, storing record
    // 1023 first doubles the buffer.
    if (gPos + 1 >= gCapacity)
        Resize(gCapacity * 2);
    gBuffer[gPos] = fresh;
    // The text is copied by length so that a later conversion does not depend on the lexer's own
    // storage.
    gLastLexText.assign(scratch.text ? scratch.text : "", scratch.text ? scratch.length : 0);
    gLastLex = scratch;
    gLastLex.text = gLastLexText.c_str();
    // The end of input takes one slot like any token, so that a position
    // taken there and a back-up from there land where they do for any other
    // token; once there, reading on stays in that slot.
    if (code != 0 || gPos == 0 || gBuffer[gPos - 1].code != 0)
        ++gPos;
    // Index + 1 equals gPos for as long as this token is the current one; the end of input stores
    // 0 and is therefore not converted again.
    gLastLexSlot = code != 0 ? gPos : 0;
    return code;
}

// Reads ahead and then hands everything back as waiting records, line ends included: from gPos 10,
// two line ends and a name take gPos to 13, after which gLookAhead rises by 3 and gPos returns to
// 10. CurTokenCode is untouched, but the other published values are now those of the peeked token.
std::int16_t CPrep_PeekTokenSkipNewlines()
{
    std::uint32_t before = gPos;
    std::int16_t code;
    do
        code = CPrep_GetToken(true);
    while (code == CTOK_EOL);
    gLookAhead += static_cast<std::int32_t>(gPos - before);
    gPos = before;
    return code;
}

// The pointer leads into the buffer, so it holds only until the buffer grows or its records shift.
// Before anything is read it names a shared blank record instead.
Token *CPrep_CurrentTokenRecord()
{
    static Token none{};
    if (!gBuffer || gPos == 0)
        return &none;
    return &gBuffer[gPos - 1];
}

// Converts the current token again with the other keyword choice, which is possible only while it
// is also the last one lexed and nothing waits behind it; otherwise the stored record is published
// as it is. The result goes to the globals, not back into the buffer, and CurTokenCode is left to
// the caller.
std::int16_t CPrep_RereadCurrentToken(bool lookUpKeywords)
{
    if (!gBuffer || gPos == 0)
        CError_Internal(__FILE__, __LINE__);
    Token copy = gBuffer[gPos - 1];
    if (gLookAhead == 0 && gLastLexSlot == gPos)
        lexer_convert_token(&gLastLex, &copy, AsmMode, lookUpKeywords);
    Publish(copy);
    return copy.code;
}

void CPrep_GetTokenPosition(std::int32_t *index) { *index = static_cast<std::int32_t>(gPos); }

// Keeps gPos + gLookAhead constant, so no record is lost: from 12 with nothing waiting, going to 9
// leaves 3 waiting. The index is not checked and nothing is republished.
std::int32_t CPrep_SetTokenPosition(std::int32_t index)
{
    std::int32_t difference = static_cast<std::int32_t>(gPos) - index;
    gPos = static_cast<std::uint32_t>(index);
    gLookAhead += difference;
    return difference;
}

// Takes a position noted just after a token was read and makes that token current again, by
// stepping to the slot before it and reading it once more. From gPos 12, index 9 gives gPos 8 with
// 4 waiting, and the read ends at 9 with 3.
void CPrep_RestoreTokenPosition(std::int32_t index)
{
    if (index < 1)
        CError_Internal(__FILE__, __LINE__);
    gLookAhead += static_cast<std::int32_t>(gPos) - index + 1;
    gPos = static_cast<std::uint32_t>(index - 1);
    CurTokenCode = CPrep_GetToken(true);
}

void CPrep_RestorePreviousToken()
{
    if (!gBuffer || gPos < 2)
        CError_Internal(__FILE__, __LINE__);
    // A body read again holds the line ends it was collected with, which
    // reading passes over: the token before is the last that is not one.
    std::uint32_t previous = gPos - 2;
    while (previous > 0 && !KeepNewlineTokens && gBuffer[previous].code == CTOK_EOL)
        --previous;
    // The callee wants index + 1: with gPos 9 and no line ends, previous is 7, position 8 is
    // passed, and gPos ends at 8.
    CPrep_RestoreTokenPosition(static_cast<std::int32_t>(previous + 1));
}

// Undoes one read; the CurToken globals still describe the token that was handed back.
void CPrep_BackUpToken()
{
    if (gPos == 0)
        CError_Internal(__FILE__, __LINE__);
    --gPos;
    ++gLookAhead;
}

void CPrep_ResetTokenBuffer()
{
    // Waiting records sit at gPos and would be lost by a restart at 0, so nothing happens while
    // there are some.
    if (gLookAhead == 0) {
        gBase += gPos;
        gPos = 0;
    }
}

// Unlike a position, this is unaffected by a reset: after 40 records a reset gives gBase 40 and
// gPos 0, and the offset is still 40.
std::uint64_t CPrep_StreamOffset() { return gBase + gPos; }

// Removes the first records that wait and closes the gap: at gPos 10 with 5 waiting, dropping 2
// moves the 3 records from slot 12 down to 10.
void CPrep_DropLookAheadTokens(std::int32_t count)
{
    CheckPending(count);
    std::uint32_t after = gPos + static_cast<std::uint32_t>(gLookAhead);
    std::memmove(static_cast<void *>(gBuffer + gPos), gBuffer + gPos + count,
                 (after - gPos - static_cast<std::uint32_t>(count)) * sizeof(Token));
    gLookAhead -= count;
}

// Puts the list in front of the waiting records, so it is what gets read next, and reports where
// it starts for CPrep_RemoveTokens. The list must not lie in the buffer itself, since growing and
// shifting would pull it away before the copy.
void CPrep_InsertTokens(const TokenList *list, std::int32_t *index)
{
    EnsureBuffer();
    std::uint32_t n = list->count;
    if (gPos + static_cast<std::uint32_t>(gLookAhead) + n >= gCapacity)
        Resize(gCapacity + n);
    std::memmove(static_cast<void *>(gBuffer + gPos + n), gBuffer + gPos, std::size_t(gLookAhead) * sizeof(Token));
    if (n)
        std::memcpy(static_cast<void *>(gBuffer + gPos), list->tokens, n * sizeof(Token));
    *index = static_cast<std::int32_t>(gPos);
    gLookAhead += static_cast<std::int32_t>(n);
}

// Takes a spliced list out again, however much of it has been read. With 4 records inserted at 10
// before 3 waiting ones, reading all 4 gives 4 - 4 + 3 = 3 remaining, and reading only 2 gives 2 -
// 4 + 5 = 3. Records read beyond the list become waiting ones again.
void CPrep_RemoveTokens(const TokenList *list, std::int32_t index)
{
    std::int32_t consumed = static_cast<std::int32_t>(gPos) - index;
    std::int32_t remaining = consumed - static_cast<std::int32_t>(list->count) + gLookAhead;
    if (remaining < 0)
        return;
    if (remaining > 0)
        std::memmove(static_cast<void *>(gBuffer + index), gBuffer + index + list->count,
                     std::size_t(remaining) * sizeof(Token));
    gPos = static_cast<std::uint32_t>(index);
    gLookAhead = remaining;
}

// The argument is in records, but the result is the size of the whole buffer in bytes.
std::uint32_t CPrep_GrowTokenBuffer(std::uint32_t records)
{
    EnsureBuffer();
    Resize(gCapacity + records);
    return gCapacity * static_cast<std::uint32_t>(sizeof(Token));
}

// Sets the whole stream aside, read and waiting records alike, and starts an empty one over the
// given string. The copy has to stay alive until CPrep_PopStringRestoreTokens puts it back, and
// pushes have to be undone in reverse order.
void CPrep_PushStringSaveTokens(TokenStreamSave *save, const char *name, const char *text, std::uint32_t length,
                                bool internal, SourceFile **sourceOut)
{
    EnsureBuffer();
    save->index = static_cast<std::int32_t>(gPos);
    save->lookAhead = gLookAhead;
    save->end = save->index + gLookAhead;
    save->base = gBase;
    std::uint32_t bytes = static_cast<std::uint32_t>(save->end) * static_cast<std::uint32_t>(sizeof(Token));
    save->copy = bytes ? static_cast<Token *>(Mem_FunctionAlloc(bytes)) : nullptr;
    if (bytes)
        std::memcpy(static_cast<void *>(save->copy), gBuffer, bytes);
    gPos = 0;
    gLookAhead = 0;
    SourceFile *source = lexer_push_string(name, text, length, internal);
    if (sourceOut)
        *sourceOut = source;
}

void CPrep_PopStringRestoreTokens(const TokenStreamSave *save)
{
    lexer_pop_stream();
    // The copy goes back to slot 0 of whatever buffer exists now, so that buffer must hold at
    // least as many records as were saved.
    if (static_cast<std::uint32_t>(save->end) > gCapacity)
        CError_Internal(__FILE__, __LINE__);
    if (save->end)
        std::memcpy(static_cast<void *>(gBuffer), save->copy, std::size_t(save->end) * sizeof(Token));
    gPos = static_cast<std::uint32_t>(save->index);
    gLookAhead = save->lookAhead;
    gBase = save->base;
    // Hands the lexer the position of the token that was current before the push and makes its
    // code current again; its other values are not republished.
    if (gPos > 0) {
        const Token &before = gBuffer[gPos - 1];
        LexToken position{};
        position.pos = before.pos;
        CPrep_SetLexerToken(&position);
        CurTokenCode = before.code;
    }
}

// Expects the opening brace to have been read and returns the running count through the matching
// closing one, or 0 if the input ends first. Callers pass their count less one because 1 is added
// at the start: for `{ a ; }` 0 goes in and 4 comes out.
std::uint32_t CPrep_SkipFunctionBody(CPrepIdentifierHook hook, std::uint32_t count)
{
    int depth = 1;
    std::uint32_t counter = count + 1;
    int nesting = 0;
    std::int16_t opener = 0, closer = 0;
    bool savedAsm = false;
    for (;;) {
        std::int16_t code = CurTokenCode = CPrep_GetToken(!AsmMode);
        ++counter;
        if (code == 0)
            return 0;
        if (code == CTOK_IDENT)
            ApplyHook(hook);
        // nesting is nonzero only inside assembler text and follows the bracket that opened it,
        // apart from depth, which follows all braces. At zero the earlier asm mode returns.
        if (nesting > 0) {
            if (code == opener && opener != CTOK_EOL)
                ++nesting;
            else if (code == closer && --nesting == 0)
                CPrep_SetAsmMode(savedAsm);
        }
        if (code == '{') {
            ++depth;
        } else if (code == '}') {
            if (--depth == 0)
                return counter;
        } else if (code == CTOK_ASM) {
            // The opener may stand on a later line, so line ends are passed over here, yet still
            // counted.
            do {
                code = CurTokenCode = CPrep_GetToken(true);
                ++counter;
            } while (code == CTOK_EOL);
            if (code == CTOK_IDENT && CurTokenName && !std::strcmp(CurTokenName->text, "__volatile__")) {
                code = CurTokenCode = CPrep_GetToken(true);
                ++counter;
            }
            if (code == 0)
                return 0;
            if (code == '(') {
                opener = '(';
                closer = ')';
            } else if (code == '{') {
                opener = '{';
                closer = '}';
                // This brace was read here and not by the test above, while its closing partner
                // will be seen there, so it has to be counted now. For `asm { nop }` depth goes 1,
                // 2, 1.
                ++depth;
            } else {
                // Without a bracket the assembler text runs to the end of the line, which is found
                // only if the caller keeps newline tokens.
                opener = CTOK_EOL;
                closer = CTOK_EOL;
            }
            if (nesting == 0) {
                savedAsm = CPrep_SetAsmMode(true);
                nesting = 1;
            } else {
                ++nesting;
            }
            if (closer == CTOK_EOL && code == CTOK_EOL && --nesting == 0)
                CPrep_SetAsmMode(savedAsm);
            if (code == '}' && closer == '}' && --nesting == 0)
                CPrep_SetAsmMode(savedAsm);
        }
    }
}

// Starts at the current token, which must be `:`, `{` or `try`, and copies through the last
// closing brace. The list is emptied first and filled only at the end, so it stays empty after an
// error.
void CPrep_CollectTokens(TokenList *list, CPrepIdentifierHook hook)
{
    KeepNewlines keep;
    list->count = 0;
    list->tokens = nullptr;
    if (CurTokenCode != ':' && CurTokenCode != '{' && CurTokenCode != CTOK_TRY) {
        CError_Error(22);
        return;
    }
    std::uint32_t start = gPos - 1;
    std::uint32_t count = 1;
    bool isTry = CurTokenCode == CTOK_TRY;
    if (CurTokenCode != '{' && !ReadToBrace(hook, &count)) {
        CError_Error(22);
        return;
    }
    std::uint32_t skipped = CPrep_SkipFunctionBody(hook, count - 1);
    if (!skipped) {
        CError_Error(22);
        return;
    }
    count = skipped;
    // A body that began with `try` must have at least one handler; more are taken for as long as
    // `catch` follows.
    while (isTry) {
        Read();
        ++count;
        while (CurTokenCode == CTOK_EOL) {
            Read();
            ++count;
        }
        if (CurTokenCode != CTOK_CATCH || !ReadToBrace(hook, &count)) {
            CError_Error(143);
            return;
        }
        skipped = CPrep_SkipFunctionBody(hook, count - 1);
        if (!skipped) {
            CError_Error(143);
            return;
        }
        count = skipped;
        // Peeking hands line ends back uncounted, so those after the last handler stay in the
        // stream and out of the list.
        if (CPrep_PeekTokenSkipNewlines() != CTOK_CATCH)
            break;
    }
    CopyOut(list, start, count, false);
}

// Records from the current token to a `,` or `)` outside all brackets. The bracket stack is static
// and thus shared between calls.
void CPrep_CollectDefaultArgTokens(TokenList *list)
{
    KeepNewlines keep;
    static std::int16_t stack[4000];
    int depth = 0;
    std::uint32_t start = gPos - 1;
    std::uint32_t count = 0;
    for (std::int16_t code = CurTokenCode;; code = Read()) {
        if (code == 0) {
            CError_Error(13);
            break;
        }
        if (depth == 0 && (code == ',' || code == ')'))
            break;
        if (code == '(' || code == '[' || code == '{') {
            if (depth == 4000) {
                CError_Error(42);
                break;
            }
            stack[depth++] = code;
        } else if (code == ')' || code == ']' || code == '}') {
            std::int16_t open = code == ')' ? '(' : code == ']' ? '[' : '{';
            if (depth == 0 || stack[depth - 1] != open) {
                CError_Error(42);
                break;
            }
            --depth;
        }
        ++count;
    }
    if (count == 0)
        CError_Error(42);
    // One more than counted, so that the record that stopped the loop closes the list: `f ( a , b
    // ) )` counts 6 and copies 7. This list comes from the function pool, unlike those of the
    // other collectors.
    CopyOut(list, start, count + 1, true);
}

// Copies from the current token through the first `;`, so `x = 1 ;` gives 4 records. If the input
// ends while reading, the end record is left out.
Token *CPrep_CollectStatementTokens(TokenList *list, CPrepIdentifierHook hook)
{
    KeepNewlines keep;
    std::uint32_t start = gPos ? gPos - 1 : 0;
    std::uint32_t count = 1;
    if (CurTokenCode != ';' && CurTokenCode != 0) {
        for (;;) {
            std::int16_t code = Read();
            ApplyHook(hook);
            if (code == 0)
                break;
            ++count;
            if (code == ';')
                break;
        }
    }
    CopyOut(list, start, count, false);
    return list->tokens;
}

// Stops at a `;` outside braces or at the brace that closes the outermost block. An unmatched
// closing brace returns with the list still empty.
void CPrep_CollectDeclarationTokens(TokenList *list, CPrepIdentifierHook hook)
{
    KeepNewlines keep;
    list->count = 0;
    list->tokens = nullptr;
    std::uint32_t start = gPos ? gPos - 1 : 0;
    std::uint32_t count = 1;
    int depth = 0;
    for (std::int16_t code = CurTokenCode;;) {
        if (code == 0)
            CError_Error(3);
        if (code == '{') {
            ++depth;
        } else if (code == '}') {
            if (depth == 0) {
                CError_Error(130);
                return;
            }
            if (--depth == 0) {
                std::int32_t after;
                CPrep_GetTokenPosition(&after);
                // A `;` directly after the block belongs to the declaration, so `struct S { int a
                // ; } ;` copies 8 records; any other token is handed back to wait.
                if (Read() == ';')
                    ++count;
                else
                    CPrep_SetTokenPosition(after);
                break;
            }
        } else if (code == ';' && depth == 0) {
            break;
        }
        code = Read();
        ApplyHook(hook);
        ++count;
    }
    CopyOut(list, start, count, false);
}

// The range excludes `to` and may extend into the waiting records; equal ends give an empty list.
void CPrep_CopyTokenRange(TokenList *list, std::int32_t from, std::int32_t to)
{
    if (from < 0 || to < from || static_cast<std::uint32_t>(to) > gPos + static_cast<std::uint32_t>(gLookAhead))
        CError_Internal(__FILE__, __LINE__);
    CopyOut(list, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from), false);
}

// Packs the waiting records in place, which works because the write index never passes the read
// index. Four records, line end, a, line end, b, become two; those already read keep their slots.
void CPrep_DropNewlinesAhead()
{
    std::uint32_t to = gPos;
    const std::uint32_t end = gPos + static_cast<std::uint32_t>(gLookAhead);
    for (std::uint32_t from = gPos; from < end; ++from)
        if (gBuffer[from].code != CTOK_EOL)
            gBuffer[to++] = gBuffer[from];
    gLookAhead = static_cast<std::int32_t>(to - gPos);
}

namespace {

// The rest of the current #pragma line with its macros expanded, read before
// anything else of the line. It is made only when a token read with
// expansion names a macro, and the expansion never reaches past the line.
std::vector<MacroToken> gPragmaQueue;
std::size_t gPragmaNext = 0;

bool NextQueued(LexToken *token)
{
    if (gPragmaNext >= gPragmaQueue.size())
        return false;
    *token = lexer_lex_token(gPragmaQueue[gPragmaNext++]);
    return true;
}

// Called once the queue is used up, since it replaces the contents. It returns false without
// touching the line unless the token names a macro.
bool ExpandRestOfLine(const LexToken &first)
{
    if (first.code != kLexIdentifier || !first.text)
        return false;
    NameNode *name = first.name ? first.name : NameTable_GetName(std::string(first.text, first.length).c_str());
    if (!lexer_macro_lookup(name))
        return false;
    std::vector<MacroToken> line{lexer_macro_token(first)};
    for (;;) {
        LexToken t{};
        std::int16_t code = lexer_read_raw_token(&t);
        if (code == kLexEndOfLine || code == kLexEndOfInput) {
            // The line end is put back so that the reader finds it again after the queue runs out.
            scanner_unread_token();
            break;
        }
        line.push_back(lexer_macro_token(t));
    }
    lexer_expand_line(line, false);
    gPragmaQueue = std::move(line);
    gPragmaNext = 0;
    return true;
}

// One token of the current directive line; the line end is never passed,
// so a pragma cannot read into the next line.
std::int16_t PragmaRead(bool keywords, bool expand, bool visibleEnd, bool checked, bool allowEnd)
{
    LexToken token{};
    std::int16_t code = 0;
    for (;;) {
        // Queued tokens come first and are not expanded again. After an expansion the loop returns
        // here; if the expansion was empty it goes on to the line end.
        if (NextQueued(&token)) {
            code = token.code;
            break;
        }
        code = lexer_read_raw_token(&token);
        if (code == kLexEndOfLine || code == kLexEndOfInput) {
            scanner_unread_token();
            // Checked readers get 0 at either kind of end, with an error unless the end is
            // allowed. The others see CTOK_EOL for a line end only if they asked for it.
            if (checked) {
                if (!allowEnd)
                    CPrep_Error(13);
                return 0;
            }
            return visibleEnd && code == kLexEndOfLine ? CTOK_EOL : 0;
        }
        if (!expand || !ExpandRestOfLine(token))
            break;
    }
    CPrep_SetLexerToken(&token);
    Token converted{};
    lexer_convert_token(&token, &converted, false, keywords);
    Publish(converted);
    return converted.code;
}

}  // namespace

std::int16_t CPrep_PragmaLex() { return PragmaRead(true, PragmaExpandMacros, KeepNewlineTokens, false, false); }
std::int16_t CPrep_PragmaLexChecked(bool allowEnd)
{
    return PragmaRead(true, PragmaExpandMacros, true, true, allowEnd);
}
// Neither expands nor looks up keywords, but still takes what an earlier expansion left in the
// queue first.
std::int16_t CPrep_PragmaLexRaw() { return PragmaRead(false, false, KeepNewlineTokens, false, false); }

std::int16_t CPrep_PragmaLexNoStream(bool lookUpKeywords)
{
    return CurTokenCode = PragmaRead(lookUpKeywords, PragmaExpandMacros, KeepNewlineTokens, false, false);
}

bool CPrep_PragmaTokensQueued() { return gPragmaNext < gPragmaQueue.size(); }

// The queue is emptied as well, or its tokens would be read as part of the next directive.
void CPrep_PragmaSkipLine()
{
    CPrep_PragmaLineBegin();
    lexer_skip_line();
}

void CPrep_PragmaLineBegin()
{
    gPragmaQueue.clear();
    gPragmaNext = 0;
}

// Judges and clears only the queue: leftover expanded tokens give an error and false, while tokens
// not yet read from the line itself are not looked at.
bool CPrep_PragmaLineEnd()
{
    LexToken token{};
    bool clean = !NextQueued(&token);
    if (!clean)
        lexer_error(&token, 14);
    CPrep_PragmaLineBegin();
    return clean;
}

// Returns the previous mode so that a caller can put it back, as CPrep_SkipFunctionBody does. The
// optional comment characters are switched on and off along with the mode.
bool CPrep_SetAsmMode(bool on)
{
    bool previous = AsmMode != 0;
    AsmMode = on;
    if (copts.asmsemicolcomment)
        scanner_set_comment_char(';', on);
    if (copts.asmpoundcomment)
        scanner_set_comment_char('#', on);
    CPreprocessor_OptionsChanged(nullptr);
    return previous;
}
