/*
 * Turns a message number into a printed diagnostic. The plain reports pass their variadic
 * arguments to VReport, which fetches the list text, formats it and hands it to the style
 * dispatcher with an error, warning or status kind. The two reports that carry an error number
 * format the caller's message first, then send it through CLReportError as an argument of message
 * 99 or 100. The plain path works in buffers shared at file scope, so the nested path keeps its
 * own on the stack. Internal and fatal errors bypass the list and the styles and go straight to
 * CLPrintErr.
 */
#include "Src/CLMessages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "Src/Envir/CLIO.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/OSLib/Posix.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/StringUtils.h"

// Position is the message number, so text n sits at index n - 1: "Out of memory" is message 95 at
// index 94. Callers pass bare numbers, so a text inserted or removed in the middle would shift all
// later ones; the empty entries 87 and 114 hold their places. Some texts form neighbouring pairs,
// such as 30 and 31, where the second also names the plug-in; ReportWithName reaches it by adding
// one.
const char *CLCommandLineStrings[] = {
    /* 1 */ "Could not get current working directory",
    /* 2 */ "Cannot find my executable '%s'",
    /* 3 */ "Could not initialize plugin '%s'",
    /* 4 */ "The %s '%s' requires functionality not present in the command-line driver.",
    /* 5 */ "The command-line parser does not support these panels:",
    /* 6 */ "\t%s\n",
    /* 7 */ "Compiling function: '%s'",
    /* 8 */ "Could not write file '%s'",
    /* 9 */ "Could not write file '%s' in directory '%s'",
    /* 10 */ "Write error on output (errno=%ld)",
    /* 11 */ "Current working directory is too long",
    /* 12 */ "Unknown filetype '%c%c%c%c', defaulting to '%s'",
    /* 13 */ "%s:\ttype %s",
    /* 14 */ "Storing output for '%s' in '%s'",
    /* 15 */ "Writing text file '%s'",
    /* 16 */ "Writing %sobject file '%s'",
    /* 17 */ "Writing browse data '%s'",
    /* 18 */ "Could not write %s '%s' (error %ld)",
    /* 19 */ "Deleting temporary file '%s'",
    /* 20 */ "Could not resolve alias for '%s' (error %ld)",
    /* 21 */ "%s:\t'%s'%s",
    /* 22 */ "File '%s' has browse fileID %d",
    /* 23 */ "Can't locate directory '%s'",
    /* 24 */ "  %8.2f seconds to %s %s%s%s",
    /* 25 */ "  %8d lines compiled",
    /* 26 */ "  %8d %s code\n  %8d %s init'd data\n  %8d %s uninit'd data",
    /* 27 */ "  %8d total %s code\n  %8d total %s init'd data\n  %8d total %s uninit'd data",
    /* 28 */ "File '%s' is not compilable source, target object data, or command file; ignoring",
    /* 29 */ "All specified files were ignored",
    /* 30 */ "Compiling: '%s'",
    /* 31 */ "Compiling: '%s' with '%s'",
    /* 32 */ "Precompiling: '%s'",
    /* 33 */ "Precompiling: '%s' with '%s'",
    /* 34 */ "Preprocessing: '%s'",
    /* 35 */ "Preprocessing: '%s' with '%s'",
    /* 36 */ "Finding dependencies: '%s'",
    /* 37 */ "Finding dependencies: '%s' with '%s'",
    /* 38 */ "Importing: '%s'",
    /* 39 */ "Importing: '%s' with '%s'",
    /* 40 */ "Linking project",
    /* 41 */ "Linking project with '%s'",
    /* 42 */ "Pre-linking project",
    /* 43 */ "Pre-linking project with '%s'",
    /* 44 */ "Post-linking project",
    /* 45 */ "Post-linking project with '%s'",
    /* 46 */ "Disassembling: '%s'",
    /* 47 */ "Disassembling: '%s' with '%s'",
    /* 48 */ "Syntax checking: '%s'",
    /* 49 */ "Syntax checking: '%s' with '%s'",
    /* 50 */ "Getting target info from '%s'",
    /* 51 */ "Initializing '%s'",
    /* 52 */ "Terminating '%s'",
    /* 53 */ "'%s' cannot preprocess, skipping '%s'",
    /* 54 */ "'%s' cannot precompile, skipping '%s'",
    /* 55 */ "'%s' cannot generate code, skipping '%s'",
    /* 56 */ "'%s' has no object code to disassemble",
    /* 57 */ "'%s' cannot disassemble, skipping '%s'",
    /* 58 */ "Neither '%s' nor '%s' can disassemble, skipping '%s'",
    /* 59 */ "No precompiled header name given, '%s' assumed",
    /* 60 */ "Precompile target '%s' given on command line; source-specified name '%s' ignored",
    /* 61 */ "Writing precompiled %s file '%s'",
    /* 62 */ "Reading precompiled %s file '%s'",
    /* 63 */ "Cannot %s memory for %s",
    /* 64 */ "Files/directories must have length <= %ld characters;\n'%s' not accepted",
    /* 65 */ "Guessed linker name '%s' from compiler name '%s'",
    /* 66 */ "Can't find %s '%s' in path",
    /* 67 */ "Calling %s '%s'",
    /* 68 */ "Can't execute %s '%s' (%s)",
    /* 69 */ "%s '%s' returned with exit code %d",
    /* 70 */ "Too many errors printed, aborting program",
    /* 71 */ "Too many errors printed, suppressing errors for current file",
    /* 72 */ "Too many warnings printed, suppressing warnings for current file",
    /* 73 */ "No %s mapping matches '%s' (unrecognized file contents or filename extension); %s",
    /* 74 */ "No plugin or target matches the file '%s', ignoring",
    /* 75 */ "File '%s' cannot be handled by this tool, ignoring",
    /* 76 */ "File '%s' does not match the active target",
    /* 77 */ "Adding%s:\t'%s'",
    /* 78 */ "Creating new overlay '%s' in group '%s'",
    /* 79 */ "Creating new overlay group '%s' at addr %08X:%08X",
    /* 80 */ "File '%s' cannot be added to overlay group; define an overlay in the group first",
    /* 81 */ "Cannot create virtual export file '%s' (from '-export name,...')",
    /* 82 */ "Too many %s defined; at most %d%s is allowed",
    /* 83 */ "Loading preference panel '%s'",
    /* 84 */ "%s:",
    /* 85 */ "\t%s%s",
    /* 86 */ "Already defined %s search path; '%s' added after other paths",
    /* 87 */ "",
    /* 88 */ "The plugin '%s' (version '%s') cannot be used:\n%s",
    /* 89 */ "Plugin '%s' has already been registered",
    /* 90 */ "Preferences for '%s' have already been registered",
    /* 91 */ "Preferences for '%s' not found",
    /* 92 */ "Some preferences needed by the plugin '%s' have not been registered",
    /* 93 */ "Could not load file '%s'",
    /* 94 */ "Could not find change current working directory to '%s'",
    /* 95 */ "Out of memory",
    /* 96 */ "The tool did not produce any output while %s the file '%s'",
    /* 97 */ "The filename '%s' is invalid",
    /* 98 */ "The %slinker for this target was not found",
    /* 99 */ "%s\n%s (OS error %d)",
    /* 100 */ "%s\n%s (error %d)",
    /* 101 */ "Note:  '%s' did not generate any browse information \nfor '%s'; no browser output generated",
    /* 102 */ "Source and specified output for the file '%s' are identical; no output will be generated",
    /* 103 */ "More than one output filename specified for '%s'; ignoring '%s'",
    /* 104 */ "Pref panel data for '%s' is out-of-date or invalid",
    /* 105 */ "Changing primary user access path to '%s'",
    /* 106 */ "The linker does not expect duplicate files; ignoring repeated '%s'",
    /* 107 */ "Flushing object data for '%s'",
    /* 108 */ "Retrieving object data for '%s'",
    /* 109 */ "Object data for '%s' could not be reloaded from disk",
    /* 110 */ "Plugin wrote text file to '%s'",
    /* 111 */ "Error initializing socket (%d)",
    /* 112 */ "Include file cache info: %d files, %d locked, %d bytes / %d PCHs, %d locked, %d bytes",
    /* 113 */ "Sending build engine request '%s' to '%s'",
    /* 114 */ "",
    nullptr,
};

namespace {

// A message's template: list text n with "\n" appended (the list texts are
// at most 255 characters, so there is room for it).
struct MessageTemplate {
    // 255 characters, the newline and the terminator take 257 of these bytes.
    char text[258];
};

// The list hands back a Pascal string: the first byte is the length and there is no terminator, so
// the text is copied by count. For "Out of memory" the length byte is 13, the characters fill 0 to
// 12, the newline goes to 13 and the zero to 14. An empty text comes out as a lone newline.
void FetchTemplate(int msg, MessageTemplate *out)
{
    unsigned char pstr[256];
    GetIndString(pstr, kCommandLineStringsID, int16_t(msg));
    size_t len = pstr[0];
    std::memcpy(out->text, pstr + 1, len);
    out->text[len] = '\n';
    out->text[len + 1] = 0;
}

// Shared by the plain reports; a limit message reported from inside the
// styles reuses them after the outer text has been printed.
MessageTemplate gTemplate;
char gFormatted[256];

// Each call overwrites gTemplate and gFormatted, so no argument may point into them, and two
// threads must not report at the same time.
void VReport(int16_t kind, int msg, va_list args)
{
    FetchTemplate(msg, &gTemplate);
    char *text = mvprintf(gFormatted, sizeof gFormatted, gTemplate.text, args);
    CLStyledMessageDispatch(nullptr, nullptr, 0, kind, "%", text);
    // mvprintf can return a pointer other than the buffer it was given. That block belongs to this
    // function and is released once the dispatcher has used it.
    if (text != gFormatted)
        xfree(text);
}

// The message is built in stack buffers because CLReportError runs VReport, which refills the
// shared ones. If `text` lay in gFormatted, it would be overwritten while being read as the first
// %s of the outer message. For message 95 with OS error 12, the outer call gets 99, the "Out of
// memory" text, the system's text and 12, in the order of the placeholders of message 99.
void VReportWithError(int msg, int errorMsg, const char *errorText, int error, va_list args)
{
    MessageTemplate tmpl;
    char buffer[256];
    FetchTemplate(msg, &tmpl);
    char *text = mvprintf(buffer, sizeof buffer, tmpl.text, args);
    CLReportError(errorMsg, text, errorText, error);
    if (text != buffer)
        xfree(text);
}

}  // namespace

// The format is looked up at run time, so the compiler cannot check these arguments; their number,
// order and types must be matched to the list text by hand. Message 69, for example, needs two
// strings and an int.
void CLReportError(int msg, ...)
{
    va_list args;
    va_start(args, msg);
    VReport(messagetypeError, msg, args);
    va_end(args);
}

void CLReportWarning(int msg, ...)
{
    va_list args;
    va_start(args, msg);
    VReport(messagetypeWarning, msg, args);
    va_end(args);
}

void CLReport(int msg, ...)
{
    va_list args;
    va_start(args, msg);
    VReport(messagetypeStatus, msg, args);
    va_end(args);
}

// The arguments for `msg` start after `error`, which is not used to format `msg` itself. A text
// with its own error placeholder, such as message 18, needs the number passed again.
void CLReportOSError(int msg, int error, ...)
{
    va_list args;
    va_start(args, error);
    VReportWithError(msg, 99, OS_GetErrText(error), error, args);
    va_end(args);
}

void CLReportCError(int msg, int error, ...)
{
    va_list args;
    va_start(args, error);
    VReportWithError(msg, 100, std::strerror(error), error, args);
    va_end(args);
}

// Returns after printing, so the caller must be able to go on. It uses neither the list nor the
// shared buffers and so does not disturb a report in progress.
void CLInternalError(const char *file, int32_t line, const char *format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    char *text = mvprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    CLPrintErr("INTERNAL ERROR [%s:%d]:\n%s\n", file, int(line), text);
    if (text != buffer)
        xfree(text);
}

void CLFatalError(const char *format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    char *text = mvprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    CLPrintErr("FATAL ERROR:\n%s\n", text);
    // `text` is not released because the process ends here. A POSIX parent sees the low eight bits
    // of the status, so -123 arrives as 133.
    std::exit(-123);
}
