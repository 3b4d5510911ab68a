/* Ordinary C for the disassembler's differential test: compiled with clang
   for i686-pc-windows-msvc at several optimisation settings (SSE2 and x87
   builds), and linked by qzlink with image.c, its code sections are
   decoded by both disassemblers. */
#include <stddef.h>

typedef struct { int a; short b; char c; unsigned d : 5, e : 11; double f; } Record;
typedef unsigned long long u64;

extern int external_value;
extern void sink(void *);
int counter;
static char buffer[256];

int sum(const int *v, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i) s += v[i];
    return s;
}

u64 mul64(u64 a, u64 b) { return a * b; }
long long div64(long long a, long long b) { return a / b + a % b; }
u64 shift64(u64 a, int n) { return (a << n) | (a >> (64 - n)); }

unsigned bits(Record *r, unsigned v) {
    r->d = v;
    r->e += v >> 3;
    return r->d + r->e;
}

double mix(double x, float y, int n) {
    double r = x * y;
    for (int i = 0; i < n; ++i) r = r / (1.0 + i) - y;
    return r + (float)n;
}

float fabsf_(float x) { return x < 0 ? -x : x; }
int ftoi(double d) { return (int)d; }
unsigned ftou(float f) { return (unsigned)f; }
double itod(unsigned u) { return u; }

int classify(int c) {
    switch (c) {
    case 0: return 10;
    case 1: return 22;
    case 2: return 31;
    case 3: return 47;
    case 4: return 53;
    case 5: return 68;
    case 6: return 71;
    case 7: return 89;
    case 100: return -1;
    default: return c * 3;
    }
}

void copy(Record *to, const Record *from, int n) {
    for (int i = 0; i < n; ++i) to[i] = from[i];
}

size_t length(const char *s) {
    const char *p = s;
    while (*p) ++p;
    return (size_t)(p - s);
}

void fill(char *p, int c, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = (char)c;
}

int compare(const unsigned char *a, const unsigned char *b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

int globals(int x) {
    counter += x;
    buffer[x & 255] = (char)external_value;
    sink(buffer);
    return counter ^ external_value;
}

unsigned rotate(unsigned x, int n) { return (x << (n & 31)) | (x >> ((32 - n) & 31)); }
int sign(int x) { return (x > 0) - (x < 0); }
unsigned char sat(int x) { return x < 0 ? 0 : x > 255 ? 255 : (unsigned char)x; }
short widen(signed char c, unsigned short u) { return (short)(c * u); }

int __stdcall stdcall_fn(int a, int b) { return a - b * 7; }
int __fastcall fastcall_fn(int a, int b, int c) { return a * b + c / 5; }

void vec(float *restrict a, const float *restrict b, int n) {
    for (int i = 0; i < n; ++i) a[i] = a[i] * 2.5f + b[i];
}

void vecd(double *restrict a, const double *restrict b, int n) {
    for (int i = 0; i < n; ++i) a[i] = a[i] < b[i] ? b[i] : a[i] * 0.5;
}

void vecint(int *restrict a, const int *restrict b, int n) {
    for (int i = 0; i < n; ++i) a[i] = (a[i] ^ b[i]) + (b[i] >> 2) - (a[i] & 7);
}

void vecshort(short *restrict a, const short *restrict b, int n) {
    for (int i = 0; i < n; ++i) a[i] = (short)(a[i] * b[i] + (a[i] >> 1));
}

unsigned popcount(unsigned x) {
    unsigned n = 0;
    while (x) { x &= x - 1; ++n; }
    return n;
}

int recurse(int n) { return n <= 1 ? 1 : n * recurse(n - 1) + recurse(n - 2); }

long double ld(long double a, long double b) { return a * b - a / b; }

int many(int a, int b, int c, int d, int e, int f, int g, int h) {
    int t[32];
    for (int i = 0; i < 32; ++i) t[i] = a * i + b;
    sink(t);
    return t[c & 31] + t[d & 31] * e - f / (g | 1) + h;
}
