/* memcpy with a constant count is expanded, with a run-time one a call. */
#include <string.h>
void *__builtin_memcpy(void *, const void *, size_t);

void constant_count(char *d, const char *s) { memcpy(d, s, 24); }
void runtime_count(char *d, const char *s, unsigned n) { memcpy(d, s, n); }
void builtin_runtime_count(char *d, const char *s, unsigned n) { __builtin_memcpy(d, s, n); }
void abort_builtin(void) { __builtin_abort(); }
