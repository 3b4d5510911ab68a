/*
 * Flushes stdout before reporting, since abort skips atexit handlers and need not write buffered
 * output.
 */
#include "Src/OSLib/Assert.h"

#include <cstdio>
#include <cstdlib>

void OS_AssertFailed(const char *source, unsigned line, const char *function, const char *text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", source, line, function, text);
    std::fflush(stderr);
    std::abort();
}
