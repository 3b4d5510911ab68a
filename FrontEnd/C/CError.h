// Compiler diagnostics: numbered front-end messages reported at the current
// source position through the compiler's message context, the front end's
// filter (error-check mode, the per-line throttle), token skipping after
// syntax errors, error traps for tentative parsing, and the ways out of a
// compile (internal errors, out of memory, user break, fatal errors).
#pragma once

#include <cstdint>

#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/Messages.h"

// Thrown to unwind to the per-file compile's recovery point. Code between a
// failure and that point must not swallow it.
struct CErrorRecovery {
    bool outOfMemory = false;  // set by CError_Abort
    int value = 1;             // the message context's jump value (1, or -1)
};

// The recovery point as the message context's fatal jump: it throws
// CErrorRecovery. The per-file compile installs it with Msg_SetFatalJump.
extern MsgJumpBuffer CError_RecoveryPoint;
[[noreturn]] void CError_JumpToRecovery();

// Tentative parsing links one of these (on its own stack) in front of the
// current trap and catches CErrorTrapJump naming it; errors raised while it
// is current jump there instead of being reported.
struct ErrorTrap {
    ErrorTrap *previous;
};
struct CErrorTrapJump {
    ErrorTrap *trap;
    int value;  // always 1
};
extern ErrorTrap *CError_Trap;
// A trap that also sees warnings and the errors that are otherwise never
// trapped, while it is the innermost one: a reading that may be redone
// elsewhere stops at the first message of any kind, so that none is lost.
extern ErrorTrap *CError_StrictTrap;

// Front-end messages are numbered 1..403; the host sees n + 10099.
inline constexpr int32_t kCErrorFirst = 1;
inline constexpr int32_t kCErrorLast = 403;
inline constexpr int32_t kCErrorCodeBase = 10099;
inline constexpr int32_t kCErrorInternalCode = 10424;  // the code of message 325

// Set by every error that passes the filter; the per-file compile clears
// them at its start; function-body parsing and inline generation read them.
extern uint8_t CError_AnyErrors;
extern uint8_t CError_FunctionErrors;
// Set by CError_Abort; while it is set reports carry no position.
extern uint8_t CError_OutOfMemory;

// Reporting entry points: message n of "Compiler Errors" with the arguments
// of its template.
void CError_Error(int n, ...);
void CError_ErrorNoTrap(int n, ...);
void CError_Warning(int n, ...);
void CError_ErrorSkipToken(int n, ...);
void CError_ErrorSkipTokens(int n, ...);
void CError_ErrorSkipConstruct(int n, ...);
// Reports the unformatted text of n and ends the compile.
[[noreturn]] void CError_FatalError(int n);

// The core reporter: `code` as the host sees it, the finished text.
void CError_Report(int32_t code, const char *text, uint8_t noFilter, uint8_t warning);
void CError_ReportFormatted(int32_t code, const char *format, va_list *args, uint8_t noFilter, uint8_t warning);

// A failed internal check: names the compiler source file and line of the
// check. Reports once per compile, then never returns.
[[noreturn]] void CError_Internal(const char *file, int line);
// Memory ran out: marks the compile as out of memory and unwinds to the
// recovery point. The pools' and buffers' out-of-memory hook.
[[noreturn]] void CError_Abort();
// The user asked to stop: the file's results are dropped.
[[noreturn]] void CError_UserBreak();

// A note (printf template) at the current position.
void CError_Note(const char *format, ...);

// Error 214 once per qualifier word set in `qual`, else 77 for other bits.
void CError_QualifierError(uint32_t qual);
void CError_AbstractClassError(ClassType *tclass);
void CError_TemplateArgListError(int16_t token, uint8_t flag);

// Position control. A position set here serves exactly one report.
void CError_SetErrorToken(const SourceRef *ref);
void CError_SetNoPosition();
void CError_SetPosOverride(const SourceRef *ref, SourceRef *old);
void CError_RestorePosOverride(const SourceRef *saved);
void CError_ResetLastErrorPos();

// Error-check mode: messages expected by a compiler test.
void CError_BeginErrorCheck(uint32_t expectedCode);
void CError_EndErrorCheck(int32_t expectedCount);

// Token skipping for callers that recover themselves.
void CError_SkipTokens();
void CError_SkipBlock();

// Start of each file's parse.
void CError_Init();
// The front end's filter hook of the message context.
bool CError_Filter(int32_t type, int32_t code, const KXMessageRef *ref, MsgContext *context);
