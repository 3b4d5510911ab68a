/*
 * Builds every parser message in one static buffer and passes it to the installed sink. The
 * numbered reporters first look their format up in the string list, then take the same formatting
 * step as the variants that are handed a format and a va_list. Delivery also sets a flag for
 * errors and alerts, which stays set until it is cleared; operating system alerts go to the sink
 * directly and leave it alone. Buffer, sink and flag are shared without a lock, so a sink must use
 * or copy the text before the next message is built.
 */
#include "Src/Plugin/ParserErrors.h"

#include <cstdio>
#include <cstring>

#include "Src/OSLib/Posix.h"

// The position is the message number: number n sits at index n - 1, so an entry added or removed
// in the middle renumbers those after it. The conversions must agree with what callers pass,
// because nothing checks the variadic arguments of the numbered reporters; text 6, for example,
// reads three unsigned longs.
const char *const ParserStrings[] = {
    /* 1 */ "Option missing",
    /* 2 */ "Command-line argument '%.15s...%.15s' is much too long, maximum accepted length is %d characters",
    /* 3 */ "Parameter for '%s' missing",
    /* 4 */ "Numeric constant '%s' overflowed 32-bit range",
    /* 5 */ "Invalid %sconstant '%s'",
    /* 6 */ "Numeric constant %lu is out of the legal range %lu - %lu",
    /* 7 */ "Numeric constant %lu is out of the legal range %lu - %lu; clipping to %lu",
    /* 8 */ "Four-char type '%s' is too long, expected maximum four characters",
    /* 9 */ "String constant '%.16s...%.16s' too long, expected maximum %ld characters",
    /* 10 */ "Identifier '%s' cannot start with a digit",
    /* 11 */ "Identifier '%s' cannot contain the character '%c'",
    /* 12 */ "Expected 'on' or 'off', but got '%s'",
    /* 13 */ "Filename or directory '...%32s' is too long, expected maximum %ld characters",
    /* 14 */ "Directory '...%32s' combined with filename '...%32s' is too long, maximum path is %ld characters",
    /* 15 */ "File '%s' does not exist",
    /* 16 */ "'%s' is a directory or volume, filename expected",
    /* 17 */ "'%s' does not refer to a directory",
    /* 18 */ "File path '%s' not accepted\n(%s)",
    /* 19 */ "Unknown option '%s'",
    /* 20 */ "Unknown option '%s'; expected one of '%s'",
    /* 21 */ "Option is obsolete",
    /* 22 */ "Option is obsolete; %s",
    /* 23 */ "Option '%s' substituted with %s",
    /* 24 */ "Option deprecated; accepted this time",
    /* 25 */ "Option deprecated, accepted this time; use '%s' instead",
    /* 26 */ "Option ignored",
    /* 27 */ "Option ignored;\n%s",
    /* 28 */ "%s",
    /* 29 */ "Option has no effect on this target",
    /* 30 */ "Option should not be specified multiple times",
    /* 31 */ "Option overrides the effect of '%s'; only one of '%s' should be specified",
    /* 32 */ "Option overrides the effect of '%s'; only one of '%s' should be specified;\n%s",
    /* 33 */ "No default handler set up for '%s', ignoring",
    /* 34 */ "Argument(s) expected",
    /* 35 */ "Token '%s' not expected",
    /* 36 */ "Unexpected additional argument '%s'",
    /* 37 */ "Encountered extraneous arguments",
    /* 38 */ "No help available for option '%s'",
    /* 39 */ "Empty (zero-length) argument not accepted",
    /* 40 */ "Variable name missing",
    /* 41 */ "Only one output filename allowed; '%s' not accepted",
    /* 42 */ "Output filenames found without source; '%s' not accepted",
    /* 43 */ "Multiple outputs expected, output is ambiguous; '%s' not accepted",
    /* 44 */ "Specified file '%s' not found",
    /* 45 */ "Specified directory '%s' not found",
    /* 46 */ "'%s' is a filename, not a directory; not accepted",
    /* 47 */ "'%s' is a directory, not a filename; not accepted",
    /* 48 */ "Library search found shared library '%s' instead of export library '%s.LIB'",
    /* 49 */ "No library file found matching 'lib%s{%s}' or '%s'",
    /* 50 */
    "Redudant use of '%c%s%s'; linker always searches library paths;\ntypically one finds, e.g., libXXX.a with "
    "'%c%sXXX'",
    /* 51 */ "Empty filename in library list ignored",
    /* 52 */ "Environment variable '%s' not found",
    /* 53 */ "In environment variable '%s':",
    /* 54 */ "Option name expected for 'opt'",
    /* 55 */ "Token '%s' ignored",
    /* 56 */ "Token '%s[...%s]' was truncated to %d characters",
    /* 57 */ "Expected %s, but got %s",
    /* 58 */ "No output expected from this process, ignoring output name '%s'",
    /* 59 */ "Only one output directory allowed, '%s' not accepted",
    /* 60 */ "Storing browse info for '%s' in '%s'",
    /* 61 */ "All linker output will be created in the same directory; ignoring path for '%s'",
    /* 62 */ "Option overrides previously specified optimizations",
    /* 63 */ "Could not initialize command line parser",
    /* 64 */ "Output filename '%s' is invalid",
    /* 65 */ "Truncated output filename '%s' to %d characters",
    /* 66 */ "Output directory '%s' cannot be found",
    /* 67 */ "Cannot add access path '%s'",
    /* 68 */ "Cannot set preferences for '%s'",
    /* 69 */ "Some of the files specified could not be found;  build aborted",
    /* 70 */ "Nothing to do:  no source or object files specified",
    /* 71 */ "Contents of %s:",
    /* 72 */ "Overlays not supported on this target",
    /* 73 */ "Segments not supported on this target",
    /* 74 */ "Cannot open %s file '%s'",
    /* 75 */ "",
    /* 76 */ "The file '%s' may be ignored unless it has one of the following\nextensions: \"%s\"",
    /* 77 */ "Not using non-text file '%s' as optional argument",
    /* 78 */ "Cannot redirect stream to '%s' (%s)",
    nullptr,
};

namespace {

// Counts the terminator, so at most 1023 characters of a message survive.
constexpr int kMessageBuffer = 1024;
// The subtraction leaves out the closing null, so this is the highest valid message number, 78.
constexpr int kStringCount = sizeof ParserStrings / sizeof ParserStrings[0] - 1;

// Every parser message is built here; a longer one is cut to fit.
char messageBuffer[kMessageBuffer];
// Set in deliver and reset only by CLPClearErrorsReported.
bool errorsReported = false;

// Serves until another sink is installed, and again whenever a null sink is set.
void stderrSink(int kind, const char *text, const char *line2)
{
    // Indexed by the kind, so the order must follow CLPMessageKind.
    static const char *const names[] = {"Note", "Warning", "Error", "Alert", "Status"};
    std::fprintf(stderr, "### %s:\n%s\n", kind >= 0 && kind <= 4 ? names[kind] : "Message", text);
    if (line2)
        std::fprintf(stderr, "%s\n", line2);
}

// Never null, because the setter replaces null with stderrSink; the callers below rely on that and
// do not test it.
CLPMessageSink sink = stderrSink;

// Turns a message number from 1 up into its format.
const char *stringFor(int msg)
{
    // Numbers such as 0 or 79 give an empty format, which produces an empty message instead of a
    // read past the array.
    if (msg < 1 || msg > kStringCount)
        return "";
    return ParserStrings[msg - 1];
}

// Expects the text to be in messageBuffer already, so a formatting step must come directly before
// it.
void deliver(int kind, const char *line2)
{
    // The flag is set before the sink runs, so it holds even if the sink asks for it or throws.
    if (kind == CLP_ERROR || kind == CLP_ALERT)
        errorsReported = true;
    sink(kind, messageBuffer, line2);
}

// Uses up the va_list, so a caller cannot read the arguments again afterwards. None of them may
// point into messageBuffer, since source and target would then overlap.
void formatInto(const char *format, va_list args) { std::vsnprintf(messageBuffer, sizeof messageBuffer, format, args); }

}  // namespace

// Each expansion defines one variadic reporter with a fixed kind. CLPReportError(35, "x"), for
// example, looks up text 35, builds "Token 'x' not expected" and delivers it as CLP_ERROR.
#define CLP_NUMBERED(name, kind)                                                                                       \
    void name(int msg, ...)                                                                                            \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, msg);                                                                                           \
        formatInto(stringFor(msg), args);                                                                              \
        va_end(args);                                                                                                  \
        deliver(kind, nullptr);                                                                                        \
    }

CLP_NUMBERED(CLPReportError, CLP_ERROR)
CLP_NUMBERED(CLPWarning, CLP_WARNING)
CLP_NUMBERED(CLPNote, CLP_NOTE)
CLP_NUMBERED(CLPAlert, CLP_ALERT)
CLP_NUMBERED(CLPStatus, CLP_STATUS)

#undef CLP_NUMBERED

void CLPOSAlert(int msg, int error, ...)
{
    // The format's arguments start after the error code, which is why va_start names `error` and
    // not `msg`.
    va_list args;
    va_start(args, error);
    CLPOSAlertV(stringFor(msg), error, args);
    va_end(args);
}

// Takes the format itself, not a number; ending the va_list stays with the caller, as in the other
// variants of this kind.
void CLPReportErrorV(const char *format, va_list args)
{
    formatInto(format, args);
    deliver(CLP_ERROR, nullptr);
}

void CLPWarningV(const char *format, va_list args)
{
    formatInto(format, args);
    deliver(CLP_WARNING, nullptr);
}

void CLPNoteV(const char *format, va_list args)
{
    formatInto(format, args);
    deliver(CLP_NOTE, nullptr);
}

void CLPStatusV(const char *format, va_list args)
{
    formatInto(format, args);
    deliver(CLP_STATUS, nullptr);
}

// Sets the errors-reported flag just as an error does, unlike notes, warnings and status texts.
void CLPAlertV(const char *format, va_list args)
{
    formatInto(format, args);
    deliver(CLP_ALERT, nullptr);
}

void CLPOSAlertV(const char *format, int error, va_list args)
{
    formatInto(format, args);
    // Lives on the stack, so the sink may use the second line only until it returns. A long system
    // text is cut to fit.
    char line2[512];
    std::snprintf(line2, sizeof line2, "Operating system error:\n%s", OS_GetErrText(error));
    // An OS alert does not count as an error of the parse.
    sink(CLP_ALERT, messageBuffer, line2);
}

void CLPFatalError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    formatInto(format, args);
    va_end(args);
    deliver(CLP_ALERT, nullptr);
    // Thrown only after the sink has had the text and va_end has run. As control does not return,
    // callers can use this as a guard and go on without an else branch.
    throw CLPRecoveryJump{-123};
}

// Gives the raw text with its conversions unfilled, cut at 255 characters; an unknown number gives
// an empty string.
void CLPGetString(int msg, char *buffer) { std::snprintf(buffer, 256, "%s", stringFor(msg)); }

// The answer is never null: before any installation it is the standard error sink, so it can be
// passed back later to restore the earlier state.
CLPMessageSink CLPSetMessageSink(CLPMessageSink newSink)
{
    CLPMessageSink old = sink;
    sink = newSink ? newSink : stderrSink;
    return old;
}

bool CLPErrorsReported() { return errorsReported; }

void CLPClearErrorsReported() { errorsReported = false; }
