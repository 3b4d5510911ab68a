// The message module: numbered messages of a string table reported to the
// host through a message context, with the message policy (warnings off,
// suppressed warnings, warnings as errors, a filter hook, the error limit,
// "(%5d) " numbering) applied in one place. Shared by the compiler, its back
// end and importers, and the linker.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Src/Library/PluginAPI.h"

// Message types, the kinds handed to KXReportMessage.
enum : int32_t { MSG_NOTE = 0, MSG_WARNING = 1, MSG_ERROR = 2 };

// Where fatal errors and refused reports go: the owner of a recovery point
// fills in `jump`, which must not return (it throws the owner's own
// exception, caught at the recovery point). The value is 1 after the error
// limit and -1 otherwise.
struct MsgJumpBuffer {
    void (*jump)(MsgJumpBuffer *self, int value);
};

struct MsgContext;

// Formats `format` with `*args` into `buffer` (size bytes) and answers the
// text: the buffer or a text of the hook's own. Called as (text, 0, null,
// null) to release a text it answered that is not the caller's buffer.
using MsgFormatHook = char *(*)(char *buffer, uint32_t size, const char *format, va_list *args);
// Answers false to drop a message.
using MsgFilterHook = bool (*)(int32_t type, int32_t code, const KXMessageRef *ref, MsgContext *context);

struct MsgSuppressed {
    int32_t number;
    MsgSuppressed *next;
};

struct MsgContext {
    KXPluginPrivateContext *pluginContext;
    MsgJumpBuffer *fatalJump;
    MsgFormatHook formatter;
    MsgFilterHook filter;
    int16_t tableID;    // string list holding the texts
    int16_t indexBias;  // number + bias = list index
    int32_t codeBase;   // code = number + base
    int32_t first;      // lowest number
    int32_t last;       // highest number; texts exist for first .. last - 1
    int32_t internalErrorNumber;
    int32_t limitNumber;
    MsgSuppressed *suppressed;  // newest first
};

// The four message settings the reporter reads, shared by every context of
// the program. The compiler binds them to its settings record; the linker to
// globals of its own.
struct MsgSettings {
    const uint8_t *showNumbers;
    const uint8_t *warningsAreErrors;
    uint32_t *errorLimit;  // 0 = no limit
    const uint8_t *warningsOff;
};
void Msg_BindSettings(const MsgSettings &settings);
// The linker's own settings, set from its options. In the linker build
// Msg_Init binds them and clears them.
struct MsgSettingValues {
    uint8_t showNumbers;
    uint8_t warningsAreErrors;
    uint32_t errorLimit;
    uint8_t warningsOff;
};
extern MsgSettingValues Msg_LinkerSettings;
// Errors reported since Msg_Init.
uint32_t Msg_ErrorCount();

// Context management. Msg_Init starts each request with the error count 0.
void Msg_Init();
void Msg_Term();
MsgContext *Msg_NewContext(KXPluginPrivateContext *context, int16_t tableID, int32_t first, int32_t last, int16_t bias,
                           int32_t codeBase, uint32_t addToLimit, int32_t internalErrorNumber, int32_t limitNumber);
void Msg_DisposeContext(MsgContext **context);
void Msg_SetFatalJump(MsgContext *context, MsgJumpBuffer *jump);
void Msg_ClearFatalJump(MsgContext *context);
MsgJumpBuffer *Msg_SwapFatalJump(MsgContext *context, MsgJumpBuffer *jump);
MsgFormatHook Msg_SetFormatter(MsgContext *context, MsgFormatHook hook);
MsgFilterHook Msg_SetFilter(MsgContext *context, MsgFilterHook hook);

// Numbers, codes and texts. Texts answered here live in static buffers
// until the next call into the module.
const char *Msg_GetMessageText(MsgContext *context, int32_t number);
int32_t Msg_NumberToCode(MsgContext *context, int32_t number);
int32_t Msg_CodeToNumber(MsgContext *context, int32_t code);
bool Msg_IsSuppressed(MsgContext *context, int32_t number);
bool Msg_SetSuppressed(MsgContext *context, int32_t number, bool add);
const char *Msg_ErrnoText(int error);
const char *Msg_ResultText(KXResult result);

// Formatting.
char *Msg_ExpandMessageRefs(MsgContext *context, char *buffer, uint32_t size, const char *format, va_list *args);
char *Msg_FormatMessage(MsgContext *context, char *buffer, uint32_t size, const char *format, va_list *args);
char *Msg_FormatMessageArgs(MsgContext *context, char *buffer, uint32_t size, const char *format, ...);
void Msg_FreeFormatted(MsgContext *context, char *text);

// Reporting. With an argument list, `numberOrCode` is a message number and
// is turned into a code; without one it is the code itself.
bool Msg_Report(MsgContext *context, int32_t type, const KXMessageRef *ref, const char *secondLine,
                int32_t numberOrCode, const char *format, va_list *args);
uint8_t Msg_ReportV(MsgContext *context, int32_t type, const KXMessageRef *ref, const char *secondLine, int32_t number,
                    const char *format, va_list *args);
uint8_t Msg_ReportTextV(MsgContext *context, int32_t type, int32_t number, const char *format, va_list *args);
uint8_t Msg_ReportNumberedAtV(MsgContext *context, int32_t type, const KXMessageRef *ref, const char *secondLine,
                              int32_t number, va_list *args);
uint8_t Msg_ReportNumberedWithLineV(MsgContext *context, int32_t type, int32_t number, const char *secondLine,
                                    va_list *args);
uint8_t Msg_ReportText(MsgContext *context, int32_t type, int32_t number, const char *format, ...);
uint8_t Msg_ReportNumberedAt(MsgContext *context, int32_t type, const KXMessageRef *ref, const char *secondLine,
                             int32_t number, ...);
uint8_t Msg_ReportNumberedWithLine(MsgContext *context, int32_t type, int32_t number, const char *secondLine, ...);
uint8_t Msg_ReportNumbered(MsgContext *context, int32_t type, int32_t number, ...);

// Reports the context's internal-error message followed by a line break and
// the formatted details, then leaves through the fatal jump (-1). Callers
// pass fatal = 1; with 0 nothing happens.
void Msg_ReportInternal(MsgContext *context, int32_t fatal, const char *format, const char *secondLine, ...);
// Leaves through the fatal jump (-1) when there is one; else returns.
void Msg_FatalExit(MsgContext *context);
bool Msg_ShowStatus(MsgContext *context, int32_t number, ...);

// Fills `ref` for a message at `tokenPos` (or at line `line` when tokenPos is
// null) of `text` and answers the excerpt line (static buffer).
const char *Msg_MakeSourceRef(KXMessageRef *ref, const char *text, uint32_t textLength, const char *tokenPos,
                              uint32_t tokenLength, const char *filePath, uint32_t line);
