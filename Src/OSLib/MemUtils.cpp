/*
 * Wraps the C allocator so that callers of the x functions need no null check. A zero size is
 * raised to one byte, because malloc(0) may return null without memory being exhausted.
 */
#include "Src/OSLib/MemUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Uses exit, so atexit handlers still run; a POSIX parent sees status 233, the low eight bits of
// -23.
[[noreturn]] void outOfMemory(const char *what, size_t size, const char *label)
{
    fprintf(stderr, "*** Out of memory when %s %zu bytes%s%s", what, size, label ? " for " : "", label ? label : "");
    fflush(stderr);
    exit(-23);
}

}  // namespace

void *xmalloc(const char *label, size_t size)
{
    if (size == 0)
        size = 1;
    void *p = malloc(size);
    if (!p)
        outOfMemory("allocating", size, label);
    return p;
}

void *xcalloc(const char *label, size_t size)
{
    void *p = calloc(1, size ? size : 1);
    if (!p)
        outOfMemory("allocating", size, label);
    return p;
}

void *xcalloc_nolabel(size_t size) { return xcalloc(nullptr, size); }

void *xrealloc(const char *label, void *block, size_t size)
{
    if (size == 0)
        size = 1;
    // A null block makes this a plain allocation. After success the old pointer must no longer be
    // used.
    void *p = realloc(block, size);
    if (!p)
        outOfMemory("resizing buffer to", size, label);
    return p;
}

char *xstrdup(const char *text)
{
    size_t n = strlen(text) + 1;
    void *p = malloc(n);
    if (!p)
        outOfMemory("allocating", n, nullptr);
    return static_cast<char *>(memcpy(p, text, n));
}

void *nmalloc(size_t size) { return malloc(size ? size : 1); }

void xfree(void *block)
{
    if (block)
        free(block);
}
