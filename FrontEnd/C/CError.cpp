/*
 * Turns compiler messages, numbered or given as text, into reports and decides how compilation
 * goes on afterwards. The numbered entry points first consult the active trap, then look up and
 * format the message and hand it to CError_Report, which picks a position and sends it through
 * CError_Filter. The filter sets the error flags, drops repeats on one line and counts expected
 * errors. Control then returns to the caller, skips tokens to a point where parsing can resume, or
 * leaves by exception to a trap or the recovery point. CError_Init resets the repeat, position and
 * check state and installs the filter, so it belongs before the first report.
 */
#include "FrontEnd/C/CError.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/PrepOut.h"
#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

namespace {

constexpr int32_t kLineRefMessage = 336;
// How many messages on an already reported line are dropped before the filter forces the parser
// forward: 50 vanish silently, the 51st consumes a token.
constexpr int kThrottle = 50;
constexpr int kMaxSkipDepth = 8;

// Holds for one report only: CError_Report clears it when done, and the filter clears it when it
// drops a message.
SourceRef gErrorPos;
// Unlike gErrorPos, this survives reports and stays until it is set again, restored or reset by
// CError_Init.
SourceRef gPosOverride;
// The lexer's total line count at the last reported or expected error; -1 matches no line, so the
// next error is not taken for a repeat.
int32_t gLastErrorLine = -1;
int16_t gRepeatCount;
uint8_t gErrorCheckMode;
uint32_t gErrorCheckCount;
// Compared with the full code, kCErrorCodeBase included; 0 accepts any code.
uint32_t gExpectedCode;
uint8_t gInternalReported;
char gSharedBuffer[256];

bool PreprocessOnly();

// Leaves by exception, so destructors on the way run; FilterScope depends on that to put the
// filter back.
[[noreturn]] void RecoveryJump(MsgJumpBuffer *, int value) { throw CErrorRecovery{false, value}; }

bool IsUnset(const SourceRef &ref) { return ref.source == nullptr; }

void CheckNumber(int n)
{
    // A number outside the message range becomes an internal error, which does not return.
    if (n < kCErrorFirst || n > kCErrorLast)
        CError_Internal("CError.cpp", __LINE__);
}

[[noreturn]] void JumpToTrap() { throw CErrorTrapJump{CError_Trap, 1}; }

// Before an error that a trap catches: the number must be a message's, and
// inside a trap the error is not reported but jumps to it.
void CheckTrapped(int n)
{
    CheckNumber(n);
    if (CError_Trap)
        JumpToTrap();
}

// Looks up message n, formats it with the arguments and reports it.
void ReportNumbered(int n, va_list *args, uint8_t warning)
{
    char text[256];
    PluginOS_GetIndCString(text, MsgTables_CompilerErrorsID, int16_t(n));
    char buffer[256];
    char *formatted = CError_FormatMessage(buffer, sizeof buffer, text, args);
    CError_Report(n + kCErrorCodeBase, formatted ? formatted : "", 0, warning);
}

// Runs after the plain errors but not after the token-skipping variants or warnings.
void AfterError()
{
    if (AsmMode && !PreprocessOnly())
        InlineAsm_ErrorHook();
}

// The position the next report uses: the error position, else the
// override, else (null) the parser's current token.
const SourceRef *ChosenPosition()
{
    if (!IsUnset(gErrorPos))
        return &gErrorPos;
    if (!IsUnset(gPosOverride))
        return &gPosOverride;
    return nullptr;
}

// Fills `ref` and `excerpt` for the chosen position; false to report
// without one. `pos` receives the position used.
bool FormatPosition(KXMessageRef *ref, char *excerpt, uint32_t excerptSize, SourceRef *pos)
{
    const SourceRef *chosen = ChosenPosition();
    excerpt[0] = '\0';
    // With memory exhausted the position is not formatted at all, and `pos` keeps the empty value
    // its owner gave it.
    if ((chosen && chosen->source == SourceRef_NoPosition()) || CError_OutOfMemory)
        return false;
    if (chosen)
        *pos = *chosen;
    else
        CPrep_GetSourceRef(pos, nullptr);
    return lexer_format_sourceref(ref, excerpt, excerptSize, pos, 0, 0, 0);
}

// Where a report points: the chosen position's reference and excerpt, when
// it has one.
struct ReportPosition {
    // Filled only when `has` is true, so read it through Ref(), which gives null otherwise.
    KXMessageRef ref;
    char excerpt[128];
    SourceRef pos = {};
    bool has;

    ReportPosition() { has = FormatPosition(&ref, excerpt, sizeof excerpt, &pos); }
    const KXMessageRef *Ref() const { return has ? &ref : nullptr; }
};

// Consulted only outside any bracket group, so a comma inside parentheses does not end a skip.
bool IsSkipStop(int16_t token)
{
    return token == ',' || token == ')' || token == '}' || token == ']' || token == ';' || token == CTOK_ELSE;
}

int16_t CloserOf(int16_t token)
{
    switch (token) {
    case '(': return ')';
    case '{': return '}';
    case '[': return ']';
    default: return 0;
    }
}

// Puts the context's filter back however the report ends.
struct FilterScope {
    MsgContext *context;
    MsgFilterHook previous;
    // The initializer installs the new filter and keeps the old one in a single step; the
    // destructor also undoes filter changes made later in the same scope.
    FilterScope(MsgContext *c, MsgFilterHook hook) : context(c), previous(Msg_SetFilter(c, hook)) {}
    ~FilterScope() { Msg_SetFilter(context, previous); }
};

// The request's main file without its directories.
const char *MainFileName()
{
    CompilerRequestState *state = Compiler_CurrentState;
    return state && state->mainFileSpec.path[0] ? PluginOS_StaticFileName(state->mainFileSpec.path) : "";
}

// The compile is only preprocessing (or scanning dependencies).
bool PreprocessOnly()
{
    CompilerRequestState *state = Compiler_CurrentState;
    return state && state->preprocessMode != 0;
}

const char *CurrentFunctionName()
{
    Object *function = CScope_CurrentFunction;
    if (!function || !function->name)
        return "";
    return function->name->text;
}

}  // namespace

MsgJumpBuffer CError_RecoveryPoint = {RecoveryJump};
// While set, ordinary errors are not reported but thrown to it as CErrorTrapJump.
ErrorTrap *CError_Trap = nullptr;
// When it equals CError_Trap, even CError_ErrorNoTrap and unsuppressed warnings jump instead of
// being dropped.
ErrorTrap *CError_StrictTrap = nullptr;
uint8_t CError_AnyErrors = 0;
uint8_t CError_FunctionErrors = 0;
uint8_t CError_OutOfMemory = 0;

void CError_JumpToRecovery()
{
    CError_RecoveryPoint.jump(&CError_RecoveryPoint, 1);
    std::abort();  // a jump that returns is a broken recovery point
}

// CError_Trap, the two error flags and CError_OutOfMemory are not touched here.
void CError_Init()
{
    gRepeatCount = 0;
    gLastErrorLine = -1;
    gErrorPos = {};
    gPosOverride = {};
    gErrorCheckMode = 0;
    gInternalReported = 0;
    CError_StrictTrap = nullptr;
    Msg_SetFilter(Compiler_MessageContext, CError_Filter);
}

// With `noFilter` set the message skips throttling and expected-error counting, and it does not
// set CError_AnyErrors or CError_FunctionErrors either.
void CError_Report(int32_t code, const char *text, uint8_t noFilter, uint8_t warning)
{
    MsgContext *context = Compiler_MessageContext;
    FilterScope filter(context, noFilter ? nullptr : CError_Filter);
    // Must be captured before Msg_Report: the filter may clear gErrorPos or advance the current
    // token, and both decide the position.
    ReportPosition at;
    const SourceRef &pos = at.pos;
    int32_t type = warning ? MSG_WARNING : MSG_ERROR;
    bool reported = Msg_Report(context, type, at.Ref(), at.excerpt, code, text, nullptr);
    if (reported) {
        if (KXDisplayLines(context->pluginContext, lexer_get_total_lines()) != 0)
            CError_UserBreak();
        // For a position in a source of this kind, a second message is added that points to the
        // reference formatted with the last argument set to 1.
        if (at.has && pos.source && pos.source != SourceRef_NoPosition() && pos.source->kind == kSourceFileKindLine) {
            KXMessageRef lineRef;
            char lineExcerpt[128];
            if (lexer_format_sourceref(&lineRef, lineExcerpt, sizeof lineExcerpt, &pos, 0, 0, 1)) {
                // The error just reported set gLastErrorLine to this line, so outside assembly
                // mode the filter would drop the follow-up as a repeat. FilterScope restores the
                // previous filter on exit.
                Msg_SetFilter(context, nullptr);
                Msg_ReportNumberedAt(context, type, &lineRef, lineExcerpt, kLineRefMessage);
            }
        }
    }
    gErrorPos.source = nullptr;
}

// Takes a complete code, adds no base to it and does not consult the trap.
void CError_ReportFormatted(int32_t code, const char *format, va_list *args, uint8_t noFilter, uint8_t warning)
{
    char buffer[256];
    char *text = CError_FormatMessage(buffer, sizeof buffer, format, args);
    CError_Report(code, text ? text : "", noFilter, warning);
}

void CError_Error(int n, ...)
{
    CheckTrapped(n);
    va_list ap;
    va_start(ap, n);
    ReportNumbered(n, &ap, 0);
    va_end(ap);
    AfterError();
}

// Has three outcomes: a strict trap is jumped to, an ordinary trap makes the error vanish
// silently, and without a trap it is reported.
void CError_ErrorNoTrap(int n, ...)
{
    CheckNumber(n);
    if (CError_Trap && CError_Trap == CError_StrictTrap)
        JumpToTrap();
    if (CError_Trap)
        return;
    va_list ap;
    va_start(ap, n);
    ReportNumbered(n, &ap, 0);
    va_end(ap);
    AfterError();
}

void CError_Warning(int n, ...)
{
    CheckNumber(n);
    // Suppressed warnings do not trigger the strict trap either, so turning warnings off also
    // changes what a strict trap sees.
    if (CError_Trap && CError_Trap == CError_StrictTrap && !copts.suppress_warnings)
        JumpToTrap();
    if (CError_Trap || copts.suppress_warnings)
        return;
    va_list ap;
    va_start(ap, n);
    ReportNumbered(n, &ap, 1);
    va_end(ap);
}

void CError_ErrorSkipToken(int n, ...)
{
    CheckTrapped(n);
    va_list ap;
    va_start(ap, n);
    ReportNumbered(n, &ap, 0);
    va_end(ap);
    int16_t t = CurTokenCode;
    // Closers and separators stay current so that the enclosing construct can still find its end.
    if (t != ';' && t != ')' && t != '}' && t != ',' && t != ']')
        CPrep_NextToken();
}

void CError_ErrorSkipTokens(int n, ...)
{
    CheckTrapped(n);
    va_list ap;
    va_start(ap, n);
    ReportNumbered(n, &ap, 0);
    va_end(ap);
    CError_SkipTokens();
}

void CError_ErrorSkipConstruct(int n, ...)
{
    CheckTrapped(n);
    va_list ap;
    va_start(ap, n);
    ReportNumbered(n, &ap, 0);
    va_end(ap);
    // Each pass moves at least one token unless input has ended, so stopping at ',' or ')' cannot
    // stall the loop. From `a` in `a, b) + c;` the passes stop at ',', then ')', then ';', which
    // ends it. A ';' that is already current is skipped first.
    do {
        CError_SkipTokens();
    } while (CurTokenCode != 0 && CurTokenCode != CTOK_EOL && CurTokenCode != ';' && CurTokenCode != '}' &&
             CurTokenCode != CTOK_ELSE);
}

// Ignores traps, reports the table text without formatting it, and never returns.
void CError_FatalError(int n)
{
    CheckNumber(n);
    PluginOS_GetIndCString(gSharedBuffer, MsgTables_CompilerErrorsID, int16_t(n));
    CError_Report(n + kCErrorCodeBase, gSharedBuffer, 0, 0);
    CError_JumpToRecovery();
}

void CError_Internal(const char *file, int line)
{
    // An internal error raised while another is being reported goes straight to recovery, which
    // prevents endless recursion. The flag is therefore set before any other work and stays set
    // until CError_Init.
    if (gInternalReported)
        CError_JumpToRecovery();
    gInternalReported = 1;
    char format[256];
    PluginOS_GetIndCString(format, MsgTables_CompilerStringsID, 5);
    const char *mainFile = MainFileName();
    char text[512];
    // The table string must take its arguments in this order and with these types: string, long,
    // string, string. Longer output is cut to fit the buffer.
    std::snprintf(text, sizeof text, format, file, long(line), CurrentFunctionName(), mainFile);
    if (Compiler_MessageContext)
        CError_Report(kCErrorInternalCode, text, 1, 0);
    else
        std::fprintf(stderr, "internal compiler error: %s, line %d\n", file, line);
    CError_JumpToRecovery();
}

void CError_Abort()
{
    // Set before the throw so that later reports do without a position. The throw bypasses
    // CError_RecoveryPoint and passes true where the ordinary recovery jump passes false.
    CError_OutOfMemory = 1;
    throw CErrorRecovery{true, 1};
}

void CError_UserBreak()
{
    // Nothing of the file may be stored: drop the preprocessed text and the
    // object data.
    if (CompilerRequestState *state = Compiler_CurrentState) {
        if (state->preprocessMode != 0) {
            if (HandleBuffer *output = PrepOut_OutputBuffer())
                HandleBuffer_Free(output);
        }
        state->objectData.objectData = nullptr;
    }
    CError_JumpToRecovery();
}

// Uses the chosen position but does not itself clear gErrorPos, so a position set for a coming
// error is not used up here.
void CError_Note(const char *format, ...)
{
    ReportPosition at;
    va_list ap;
    va_start(ap, format);
    Msg_ReportV(Compiler_MessageContext, MSG_NOTE, at.Ref(), at.excerpt, 0, format, &ap);
    va_end(ap);
}

void CError_QualifierError(uint32_t qual)
{
    struct Word {
        uint32_t bit;
        const char *text;
    };
    static const Word kWords[] = {
        {0x1, "const"},
        {0x2, "volatile"},
        {0x200000, "restrict"},
        {0x4, "asm"},
        {0x8, "pascal"},
        {0x10, "inline"},
        {0x20, "& reference type"},
        {0x40, "explicit"},
        {0x80, "mutable"},
        {0x100, "virtual"},
        {0x400, "__declspec(thread)"},
        {0x800, "__declspec(dllimport)"},
        {0x1000, "__declspec(dllexport)"},
        {0x2000, "__declspec(nothrow)"},
        {Q_ALIGNED_MASK, "__attribute__((aligned(?)))"},
    };
    if (!qual)
        return;
    bool any = false;
    for (const Word &word : kWords) {
        // Raises one error for each matching entry: 0x3 gives 214 for "const" and again for
        // "volatile". Inside a trap the first match already jumps away.
        if (qual & word.bit) {
            CError_Error(214, word.text);
            any = true;
        }
    }
    // Bits were set but none has a word in the table, so a general message stands in.
    if (!any)
        CError_Error(77);
}

void CError_AbstractClassError(ClassType *tclass)
{
    if (Object *pure = CClass_FindPureVirtual(tclass))
        CError_Error(95, pure);
    else
        CError_Error(273, tclass, 0u);
}

void CError_TemplateArgListError(int16_t token, uint8_t flag)
{
    // A '[' token decides the message alone; `flag` matters only for other tokens.
    if (token == '[')
        CError_Error(374);
    else
        CError_Error(flag ? 375 : 131);
}

void CError_SetErrorToken(const SourceRef *ref)
{
    // A null or empty reference leaves an error position set earlier in force.
    if (ref && ref->source)
        gErrorPos = *ref;
}

// The marker is a non-null source, so it counts as set and beats the override, yet FormatPosition
// then reports without a position.
void CError_SetNoPosition() { gErrorPos.source = SourceRef_NoPosition(); }

void CError_SetPosOverride(const SourceRef *ref, SourceRef *old)
{
    // Saved even when `ref` is rejected, so a caller can pair this with CError_RestorePosOverride
    // in either case.
    if (old)
        *old = gPosOverride;
    if (ref && ref->source)
        gPosOverride = *ref;
}

void CError_RestorePosOverride(const SourceRef *saved) { gPosOverride = *saved; }

// Lets the next error through even if it falls on the line of the previous one.
void CError_ResetLastErrorPos() { gLastErrorLine = -1; }

void CError_BeginErrorCheck(uint32_t expectedCode)
{
    gErrorCheckMode = 1;
    gErrorCheckCount = 0;
    gExpectedCode = expectedCode;
}

void CError_EndErrorCheck(int32_t expectedCount)
{
    // Cleared first so that error 315 below is reported normally instead of being counted as an
    // expected one.
    gErrorCheckMode = 0;
    if (PreprocessOnly())
        return;
    // A count of zero or more must match exactly, so 2 expected and 3 seen is an error; a negative
    // count asks for at least one.
    if ((expectedCount >= 0 && uint32_t(expectedCount) != gErrorCheckCount) ||
        (expectedCount < 0 && gErrorCheckCount == 0))
        CError_Error(315);
}

// Returning true lets the message through, false drops it.
bool CError_Filter(int32_t type, int32_t code, const KXMessageRef *, MsgContext *context)
{
    int32_t lines = lexer_get_total_lines();
    if (gErrorCheckMode) {
        // An expected error is counted and hidden without setting the error flags; its line is
        // remembered so that follow-up messages there are hidden too.
        if (gExpectedCode == 0 || gExpectedCode == uint32_t(code)) {
            ++gErrorCheckCount;
            gErrorPos.source = nullptr;
            gLastErrorLine = lines;
            return false;
        }
        if (lines == gLastErrorLine)
            return false;
    }
    // Done before throttling, so an error dropped as a repeat still marks the compile and the
    // function as failed.
    if (type == MSG_ERROR) {
        CError_AnyErrors = 1;
        CError_FunctionErrors = 1;
    }
    if (!AsmMode && lines == gLastErrorLine) {
        if (gRepeatCount < kThrottle) {
            ++gRepeatCount;
            gErrorPos.source = nullptr;
            return false;
        }
        // A parser stuck on one line always moves on.
        CPrep_NextToken();
        gRepeatCount = 0;
        // While tokens remain the message is still dropped. At token 0 there is nothing left to
        // move to, so a final message goes directly to KXReportMessage, past this filter, and
        // compilation is given up.
        if (CurTokenCode != 0) {
            gErrorPos.source = nullptr;
            return false;
        }
        char text[256];
        PluginOS_GetIndCString(text, MsgTables_CompilerStringsID, 1);
        KXReportMessage(context ? context->pluginContext : nullptr, nullptr, text, nullptr, MSG_ERROR, code);
        CError_JumpToRecovery();
    }
    // Warnings do not update the line, so a warning cannot hide an error that follows on the same
    // line.
    if (type == MSG_ERROR) {
        gLastErrorLine = lines;
        gRepeatCount = 0;
    }
    return true;
}

// Moves past the current token, then stops at a delimiter outside brackets or just after the first
// balanced group. From '(' in `(a, b);` the comma is ignored, ')' closes the group, and ';' is
// current on return. A mismatched closer inside a group is passed over.
void CError_SkipTokens()
{
    bool savedSkipping = CPrep_IsSkipping();
    int16_t closers[kMaxSkipDepth];
    int depth = 0;
    int16_t token = CurTokenCode;
    if (int16_t closer = CloserOf(token))
        closers[depth++] = closer;
    if (token == 0) {
        CPrep_SetSkipping(savedSkipping);
        return;
    }
    CPrep_SetSkipping(true);
    token = CPrep_NextToken();
    for (;;) {
        // Two line ends in a row stop the skip at any depth, even with a bracket still open.
        if (token == CTOK_EOL && CPrep_LookAheadToken() == CTOK_EOL)
            break;
        if (depth == 0 && IsSkipStop(token))
            break;
        if (depth > 0 && token == closers[depth - 1]) {
            if (--depth == 0) {
                CPrep_NextToken();
                break;
            }
        } else if (int16_t closer = CloserOf(token)) {
            // Openers beyond the limit are not recorded, which keeps `closers` within bounds.
            if (depth < kMaxSkipDepth)
                closers[depth++] = closer;
        }
        if (token == 0)
            break;
        token = CPrep_NextToken();
    }
    // Puts back the caller's setting, which may itself have been true.
    CPrep_SetSkipping(savedSkipping);
}

void CError_SkipBlock()
{
    // Does nothing unless the current token opens a block.
    if (CurTokenCode != '{')
        return;
    do {
        CError_SkipTokens();
    } while (CurTokenCode != 0 && CurTokenCode != '}');
}
