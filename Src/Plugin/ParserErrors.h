// The command-line parser's message layer and its string list "Parser
// Strings" (id 12010).
//
// The formatted texts go to a sink: the parser plug-in installs one for each
// request that reports them through the request's context; outside a request
// (tests, start-up) they go to standard error. The "errors reported" flag is
// kept here.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int16_t kParserStringsID = 12010;
constexpr const char *kParserStringsName = "Parser Strings";

// The texts of the list, numbered from 1; null-terminated.
extern const char *const ParserStrings[];

// The jump to the parse request's recovery point; `value` becomes the
// request's result.
struct CLPRecoveryJump {
    int value;
};

void CLPReportError(int msg, ...);
void CLPWarning(int msg, ...);
void CLPNote(int msg, ...);
void CLPAlert(int msg, ...);
void CLPOSAlert(int msg, int error, ...);
void CLPStatus(int msg, ...);

void CLPReportErrorV(const char *format, va_list args);
void CLPWarningV(const char *format, va_list args);
void CLPNoteV(const char *format, va_list args);
void CLPStatusV(const char *format, va_list args);
void CLPAlertV(const char *format, va_list args);
void CLPOSAlertV(const char *format, int error, va_list args);

// Reports the text as an alert and jumps to the recovery point with -123.
[[noreturn]] void CLPFatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Text `msg` of the list, copied into `buffer` (at least 256 bytes).
void CLPGetString(int msg, char *buffer);

// ---- delivery -------------------------------------------------------------

enum CLPMessageKind { CLP_NOTE = 0, CLP_WARNING = 1, CLP_ERROR = 2, CLP_ALERT = 3, CLP_STATUS = 4 };

// Receives every message: its kind, its text and a second line (the OS error
// text of an OS alert, else null).
using CLPMessageSink = void (*)(int kind, const char *text, const char *line2);

// Installs a sink (null: standard error); answers the previous one.
CLPMessageSink CLPSetMessageSink(CLPMessageSink sink);
// True once an error, an alert or a fatal error was reported.
bool CLPErrorsReported();
void CLPClearErrorsReported();
