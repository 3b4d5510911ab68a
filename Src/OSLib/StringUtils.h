// Formatting into a caller's buffer with a heap fallback, and bounded,
// case-insensitive string routines.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "Src/MacEmul/MacTypes.h"

// Formats into buf when the text fits in len - 1 bytes (NUL included), else
// into a heap block. The caller frees the result when it is not buf.
char *mvprintf(char *buf, size_t len, const char *format, va_list args) __attribute__((format(printf, 3, 0)));
char *mprintf(char *buf, size_t len, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Appends the formatted text (without NUL) to the handle; answers its length,
// 0 on failure.
int HPrintF(Handle h, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Copies up to limit characters ((size_t)-1: no limit) and at most size - 1,
// always terminating.
char *strcpyn(char *dst, const char *src, size_t limit, size_t size);
int ustrcmp(const char *a, const char *b);
int ustrncmp(const char *a, const char *b, size_t n);
