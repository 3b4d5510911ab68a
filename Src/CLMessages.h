// The framework's own messages, by number in the "Command-line strings"
// list (id 12000), and the two last-resort printers.
//
// A numbered message is fetched from the list, formatted printf-style with
// the caller's arguments and then goes through the message styles like any
// plug-in diagnostic, with no plug-in and no file position.
#pragma once

#include <cstdint>

constexpr int16_t kCommandLineStringsID = 12000;
constexpr const char *kCommandLineStringsName = "Command-line strings";

// The texts of the list, numbered from 1; null-terminated.
extern const char *CLCommandLineStrings[];

void CLReportError(int msg, ...);
void CLReportWarning(int msg, ...);
void CLReport(int msg, ...);
// Message `msg` formatted with the arguments after the error number, then
// reported as an error with the error's text and number (messages 99, 100).
void CLReportOSError(int msg, int error, ...);
void CLReportCError(int msg, int error, ...);

void CLInternalError(const char *file, int32_t line, const char *format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void CLFatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));
