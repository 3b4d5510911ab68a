#include "Src/OSLib/StringUtils.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/MemUtils.h"

// The C library's assertion report, reached directly so the text stays the
// same whether or not assertions are compiled in.
extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line, const char *function) noexcept
    __attribute__((noreturn));

namespace {

// Fills buf with the out-of-memory text, cut to len bytes.
char *outOfMemoryText(char *buf, size_t len)
{
    if (len > 0)
        strcpyn(buf, "<out of memory>", static_cast<size_t>(-1), len);
    return buf;
}

// The C library's lower-case table, indexed with the character as a signed
// byte; negative indexes are outside the C locale's letters.
int lowered(char c)
{
    int v = static_cast<signed char>(c);
    return v < 0 ? v : tolower(v);
}

}  // namespace

char *mvprintf(char *mybuf, size_t len, const char *format, va_list args)
{
    if (!mybuf)
        __assert_fail("mybuf != ((void *)0)", "Src/OSLib/StringUtils.cpp", __LINE__, "mvprintf");

    // The caller's buffer is offered len - 1 bytes, the NUL included.
    size_t room = len > 0 ? len - 1 : 0;
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(mybuf, room, format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < room)
        return mybuf;

    if (n >= 0) {
        size_t need = static_cast<size_t>(n) + 1;
        char *block = static_cast<char *>(nmalloc(need));
        if (!block)
            return outOfMemoryText(mybuf, len);
        va_copy(copy, args);
        vsnprintf(block, need, format, copy);
        va_end(copy);
        return block;
    }

    // The formatter failed outright: retry in growing heap blocks. No text
    // can be longer than INT_MAX, so larger blocks cannot help.
    size_t size = room > 0 ? 2 * room : 256;
    for (;;) {
        if (size > static_cast<size_t>(INT_MAX) + 1)
            return outOfMemoryText(mybuf, len);
        char *block = static_cast<char *>(nmalloc(size));
        if (!block)
            return outOfMemoryText(mybuf, len);
        va_copy(copy, args);
        n = vsnprintf(block, size, format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < size)
            return block;
        free(block);
        size = n >= 0 ? static_cast<size_t>(n) + 1 : size * 2;
    }
}

char *mprintf(char *buf, size_t len, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *result = mvprintf(buf, len, format, args);
    va_end(args);
    return result;
}

int HPrintF(Handle h, const char *format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    char *text = mvprintf(buf, sizeof buf, format, args);
    va_end(args);
    size_t n = strlen(text);
    OSErr err = PtrAndHand(text, h, static_cast<uint32_t>(n));
    if (text != buf)
        free(text);
    return err == noErr ? static_cast<int>(n) : 0;
}

char *strcpyn(char *dst, const char *src, size_t limit, size_t size)
{
    if (size == 0)
        return dst;
    size_t i = 0;
    while (src[i] && i < limit && i < size - 1) {
        dst[i] = src[i];
        i++;
    }
    dst[i] = 0;
    return dst;
}

int ustrcmp(const char *a, const char *b)
{
    for (;; a++, b++) {
        int ca = lowered(*a), cb = lowered(*b);
        if (ca != cb)
            return ca - cb;
        if (!*a)
            return 0;
    }
}

int ustrncmp(const char *a, const char *b, size_t n)
{
    for (; n > 0; n--, a++, b++) {
        int ca = lowered(*a), cb = lowered(*b);
        if (ca != cb)
            return ca - cb;
        if (!*a)
            return 0;
    }
    return 0;
}
