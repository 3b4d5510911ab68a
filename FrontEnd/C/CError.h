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
