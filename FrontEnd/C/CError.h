// Compiler diagnostics: the recovery path out of a compile.
//
// Only the failure exits that the support library needs are here for now;
// the numbered reporting, filtering and error traps join this module later.
#pragma once

// Thrown to unwind to the per-file compile's recovery point. Code between a
// failure and that point must not swallow it.
struct CErrorRecovery {
    bool outOfMemory = false;   // set by CError_Abort
};

// A failed internal check: names the compiler source file and line of the
// check. Never returns.
[[noreturn]] void CError_Internal(const char* file, int line);

// Memory ran out: marks the compile as out of memory and unwinds to the
// recovery point. The pools' and buffers' out-of-memory hook. Never returns.
[[noreturn]] void CError_Abort();

// Numbered diagnostics of the "Compiler Errors" table, n from 1 to 403, with
// the arguments of the message's template.
void CError_Error(int n, ...);
void CError_Warning(int n, ...);

// Until numbered reporting is built: the number and count of the messages
// passed to CError_Error and CError_Warning, so that callers can be tested.
struct CErrorStandInLog {
    int lastError = 0;
    int errorCount = 0;
    int lastWarning = 0;
    int warningCount = 0;
};
extern CErrorStandInLog CError_StandInLog;

struct Type;

// The readable text of a type with its qualifiers; with `permanent` set the
// text lives for the whole compile.
const char *CError_GetTypeName(Type *type, unsigned qual, unsigned char permanent);
