/* The rest of the images the disassembler's differential test links from
   code.c: what code.c and clang's code call (compiled -ffreestanding, so
   that memset and memcpy do not call themselves), an entry point, exports,
   calls through the import address table and through an import thunk, and
   the absolute addresses of functions and data. */
#include <stddef.h>

__declspec(dllimport) unsigned long __stdcall GetTickCount(void);
unsigned long __stdcall GetCurrentProcessId(void);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int);

int _fltused;
int external_value = 3;
static void *last;

int sum(const int *v, int n);
int classify(int c);
int recurse(int n);

void sink(void *p) {
    last = p;
    external_value += (int)GetTickCount() + (int)GetCurrentProcessId();
}

void *memset(void *to, int c, size_t n) {
    unsigned char *p = to;
    while (n--) *p++ = (unsigned char)c;
    return to;
}

void *memcpy(void *to, const void *from, size_t n) {
    unsigned char *p = to;
    const unsigned char *q = from;
    while (n--) *p++ = *q++;
    return to;
}

/* 64-bit division by shifts and subtractions: clang calls _alldiv and
   _allrem for the divisions of code.c. */
static unsigned long long udiv(unsigned long long a, unsigned long long b, unsigned long long *rest) {
    unsigned long long q = 0, r = 0;
    for (int i = 63; i >= 0; --i) {
        r = r << 1 | (a >> i & 1);
        if (r >= b) {
            r -= b;
            q |= 1ull << i;
        }
    }
    *rest = r;
    return q;
}

static unsigned long long magnitude(long long v) { return v < 0 ? -(unsigned long long)v : (unsigned long long)v; }

long long _alldiv(long long a, long long b) {
    unsigned long long r, q = udiv(magnitude(a), magnitude(b), &r);
    return (a < 0) != (b < 0) ? -(long long)q : (long long)q;
}

long long _allrem(long long a, long long b) {
    unsigned long long r;
    udiv(magnitude(a), magnitude(b), &r);
    return a < 0 ? -(long long)r : (long long)r;
}

typedef int (*Unary)(int);
static Unary volatile table[] = {classify, recurse};
static const int numbers[] = {4, 8, 15, 16, 23, 42};

__declspec(dllexport) int apply(int which, int x) { return table[which & 1](x); }
__declspec(dllexport) const int *numbers_at(int i) { return &numbers[i % 6]; }
__declspec(dllexport) int __stdcall total(void) { return sum(numbers, 6) + (last != NULL); }

void image_start(void) { ExitProcess((unsigned int)(apply(0, 3) + total())); }
