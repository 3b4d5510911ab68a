// Console output: every text the tools print goes through here.
//
// The console is set up once at start-up (terminal size, buffering, the
// interrupt handler). Plain texts go out through CLPrintDispatch to the
// stream of their kind; diagnostics go through CLStyledMessageDispatch,
// which filters them, counts them against the limits and lays them out in
// the message style chosen on the command line.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "Src/CLMain.h"
#include "Src/OSLib/OutputFile.h"
#include "Src/OSLib/Posix.h"

struct Plugin;

// Message kinds.
enum : int16_t {
    messagetypeNone = 0,
    messagetypeInfo = 1,  // note
    messagetypeWarning = 2,
    messagetypeError = 3,
    messagetypeAlert = 4,
    messagetypeStatus = 5,
};

// Message styles ("CmdLine Panel" message style field).
enum MessageStyle : uint16_t {
    messagestyleStd = 0,
    messagestyleGCC = 1,
    messagestyleMPW = 2,
    messagestyleIDE = 3,
    messagestyleParseable = 4,
    messagestyleMSVS = 5,
};

// Where a message points: the file being processed, the file the line
// number refers to, and the text holding that line.
struct CLMessageRef {
    OSSpec sourcefile;
    OSSpec errorfile;
    const char *sourceline;  // text containing the line; may be null
    int32_t linenumber;
    int32_t tokenoffset;
    int16_t tokenlength;
    int32_t selectionoffset;
    int16_t selectionlength;
};

int CLSetupConsole();
int CLShutdownConsole();
uint8_t CLCheckUserBreak();
void CLSpinCursor(int count);
void CLInstallCrashHook();

// The per-file loop starts a file afresh after a failed one.
void CLClearMessageCounts();

void CLPrintDispatch(int16_t kind, const char *text);
void CLPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
void CLPrintErr(const char *format, ...) __attribute__((format(printf, 1, 2)));
void CLPrintType(int16_t kind, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Reports one diagnostic. `plugin` is the reporting plug-in (null for the
// driver), `ref` its position or null. Each '%' of `format` takes the next
// argument, a const char* text.
void CLStyledMessageDispatch(Plugin *plugin, const CLMessageRef *ref, int32_t errorNumber, int16_t kind,
                             const char *format, ...);

// Builds message text into `buffer` (of `size` bytes), indenting every
// line with `indent` (null: no indent, line breaks become spaces). Answers
// `buffer` or a heap block that the caller frees with xfree.
char *CLVBuildMessage(char *buffer, int32_t size, const char *indent, const char *format, va_list args);
char *CLBuildMessage(char *buffer, int32_t size, const char *indent, const char *format, ...);

// Text output; 1 on success, 0 after a reported failure.
int CLWriteText(FILE *f, const char *text, uint32_t length);
int CLSaveBinaryFile(const OSSpec *spec, OSType type, OSType creator, OSHandle *data);
int CLSaveTextFile(const OSSpec *spec, OSHandle *text, OSType type, OSType creator);
int CLShowTextHandle(OSHandle *text, bool separators);

// A text output written in pieces (the dependency rules of all files): it
// becomes the file only when closed with `keep`, else the file is not
// touched. Open and close report their failures (1 done, 0 failed).
struct CLTextOutput {
    OSSpec spec;
    OSOutputFile out;
    FILE *stream;
};
int CLOpenTextOutput(const OSSpec *spec, CLTextOutput *t);
int CLPutTextOutput(CLTextOutput *t, OSHandle *text);
int CLCloseTextOutput(CLTextOutput *t, bool keep, OSType type, OSType creator);
int CLShowTextFile(const OSSpec *spec, bool separators);
