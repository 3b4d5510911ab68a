/* The pragma turns the expansion of library names on and off by function. */
#pragma inline_intrinsics on
#include <string.h>
void expanded(char *d, const char *s) { memcpy(d, s, 24); }
#pragma inline_intrinsics off
void called(char *d, const char *s) { memcpy(d, s, 24); }
