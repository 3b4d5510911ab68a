// Fatal consistency checks of the framework.
//
// Misuse of a framework record by the calling code (a null list, an index out
// of range, a stack overrun) ends the program the way a failed assert() does,
// naming the source module, line, function and condition. The checks stay on
// whatever NDEBUG says: they guard memory safety, not debugging.
#pragma once

[[noreturn]] void OS_AssertFailed(const char *source, unsigned line, const char *function, const char *text);

#define OS_ASSERT(source, cond, text)                                                                                  \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            OS_AssertFailed((source), __LINE__, __func__, (text));                                                     \
    } while (0)
