/* The preprocessor's constructs in a few lines, for the fuzzer to vary. */
#define STR(x) #x
#define CAT(a, b) a##b
#define CALL(f, ...) f(__VA_ARGS__)
#define EMPTY
#if defined(CAT) && (1 << 3) == 8 && !defined(NONE)
int CAT(val, 1) = sizeof STR(a "b" 'c');
#elif 0
#error never
#else
int val1;
#endif
#ifdef __cplusplus
extern "C"
#endif
int printf(const char *, ...);
int main(void) { return CALL(printf, "%d %s\n", val1, STR(EMPTY)) EMPTY; }
#undef CAT
#line 40 "other.c"
#pragma once
