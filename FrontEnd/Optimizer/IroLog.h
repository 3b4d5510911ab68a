// The optimizer's log: a plain-text trace of the passes, written only while
// the log switch is on. The switch is the environment variable QZ_OPT_LOG
// (any value but empty or "0"), read when the optimizer initializes.
#pragma once

#include <cstdarg>

// The back end's log-name hook: fills `buffer` with the file's name.
using IRO_LogNameHook = void (*)(char *buffer, int size);

void IRO_OpenLog(IRO_LogNameHook nameHook);
void IRO_CloseLog();
void IRO_Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void IRO_LogV(const char *format, va_list args);
void IRO_FlushLog();
bool IRO_IsLogging();
void IRO_StartTick();
void IRO_TraceAfterPass(const char *pass, bool dump);
void IRO_TraceBeforePass(const char *pass, bool dump);

// The log switch; set from the environment by the optimizer's set-up.
extern bool IRO_LogOn;
