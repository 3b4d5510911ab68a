/* Every intrinsic row called with constant and run-time arguments. The
   builds (library names expanded, the "__builtin_" spellings, plain calls
   of the library, and clang's) print the same: integer, memory and string
   results exactly (comparisons by their sign), sqrt and fabs exactly, the
   other functions as their distance in ulps from msvcrt's own. */
#include <string.h>
#include <stdlib.h>
#include <math.h>
#include <wchar.h>

/* main runs six groups in a fixed order, and each prints labelled lines that can be compared
   between builds. The macro B picks the spelling of a library call, and a second set of macros
   maps the compiler's helpers either to its builtins or, under clang, to plain C. Arguments that
   must stay unknown at compile time pass through the volatile variables behind I, U, UL and D. The
   math group prints a function's value only if it strays from the reference, so its silence is the
   normal result there. */
int printf(const char *, ...);

#ifdef QZ_BUILTIN
/* Only the name is pasted, and the arguments follow outside the macro: B(abs)(-5) becomes
   __builtin_abs(-5). Calls written without B keep the library name in every build. */
#define B(f) __builtin_##f
void *__builtin_memmove(void *, const void *, size_t);
void *__builtin_memcpy(void *, const void *, size_t);
int __builtin_memcmp(const void *, const void *, size_t);
void *__builtin_memset(void *, int, size_t);
void *__builtin_memchr(const void *, int, size_t);
wchar_t *__builtin_wmemmove(wchar_t *, const wchar_t *, size_t);
wchar_t *__builtin_wmemcpy(wchar_t *, const wchar_t *, size_t);
int __builtin_wmemcmp(const wchar_t *, const wchar_t *, size_t);
wchar_t *__builtin_wmemset(wchar_t *, wchar_t, size_t);
wchar_t *__builtin_wmemchr(const wchar_t *, wchar_t, size_t);
char *__builtin_strcpy(char *, const char *);
int __builtin_strcmp(const char *, const char *);
size_t __builtin_strlen(const char *);
wchar_t *__builtin_wcscpy(wchar_t *, const wchar_t *);
int __builtin_wcscmp(const wchar_t *, const wchar_t *);
size_t __builtin_wcslen(const wchar_t *);
int __builtin_abs(int);
long __builtin_labs(long);
long long __builtin_llabs(long long);
div_t __builtin_div(int, int);
ldiv_t __builtin_ldiv(long, long);
double __builtin_sin(double);
double __builtin_cos(double);
double __builtin_tan(double);
double __builtin_atan(double);
double __builtin_atan2(double, double);
double __builtin_acos(double);
double __builtin_asin(double);
double __builtin_log10(double);
double __builtin_log(double);
double __builtin_exp(double);
double __builtin_pow(double, double);
double __builtin_sqrt(double);
double __builtin_fabs(double);
float __builtin_fabsf(float);
#else
#define B(f) f
#endif

#ifdef __clang__
/* The compiler's own helpers, as plain C. */
static int clz32(unsigned x) { int n = 0; if (!x) return 32; while (!(x & 0x80000000u)) { x <<= 1; ++n; } return n; }
/* Zero is answered first because the loop would never find a set bit in it. For 1 the loop shifts
   63 times and returns 63. */
static int clz64(unsigned long long x) { int n = 0; if (!x) return 64; while (!(x >> 63)) { x <<= 1; ++n; } return n; }
static int ctz32(unsigned x) { int n = 0; if (!x) return 32; while (!(x & 1)) { x >>= 1; ++n; } return n; }
static int ctz64(unsigned long long x) { int n = 0; if (!x) return 64; while (!(x & 1)) { x >>= 1; ++n; } return n; }
/* The mask brings any count into 0 to 31, so 33 acts as 1 and -1 as 31. A count of 0 returns x
   directly, since the other half would shift by 32, which C leaves undefined. */
static unsigned rotl32(unsigned x, int n) { n &= 31; return n ? x << n | x >> (32 - n) : x; }
static unsigned rotr32(unsigned x, int n) { n &= 31; return n ? x >> n | x << (32 - n) : x; }
static unsigned long long rotl64(unsigned long long x, int n) { n &= 63; return n ? x << n | x >> (64 - n) : x; }
static unsigned long long rotr64(unsigned long long x, int n) { n &= 63; return n ? x >> n | x << (64 - n) : x; }
/* memmove rather than memcpy, because memory() copies between overlapping ranges in both
   directions. */
static void copy_bytes(void *d, const void *s, unsigned n) { memmove(d, s, n); }
#define CLZ32 clz32
#define CLZ64 clz64
#define CTZ32 ctz32
#define CTZ64 ctz64
#define ROTL32 rotl32
#define ROTR32 rotr32
#define ROTL64 rotl64
#define ROTR64 rotr64
#define COPY(d, s, n) copy_bytes(d, s, n)
#define CLEAR(p, n) memset(p, 0, n)
/* a and b are evaluated twice here, so they must give the same value each time, as I(-17) and I(5)
   do. */
#define DIVMOD(a, b, q, r) ((q) = (a) / (b), (r) = (a) % (b))
#define SINCOS(x, s, c) ((s) = sin(x), (c) = cos(x))
#define ALLOCA2 _alloca
#define ALLOCA3 _alloca
#else
int __builtin___count_leading_zero32(unsigned int);
int __builtin___count_leading_zero64(unsigned long long);
int __builtin___count_trailing_zero32(unsigned int);
int __builtin___count_trailing_zero64(unsigned long long);
unsigned int __builtin___rotate_left32(unsigned int, int);
unsigned int __builtin___rotate_right32(unsigned int, int);
unsigned long long __builtin___rotate_left64(unsigned long long, int);
unsigned long long __builtin___rotate_right64(unsigned long long, int);
void *__copy(void *, const void *, unsigned int);
void *__clear(void *, unsigned int);
/* The last two arguments receive the quotient and remainder: integers() passes plain variables,
   not addresses, and reads them afterwards. */
void __rt_divmod(int, int, int, int);
void __rt_sincos(double, double, double);
void *__alloca(unsigned int);
void *alloca(unsigned int);
#define CLZ32 __builtin___count_leading_zero32
#define CLZ64 __builtin___count_leading_zero64
#define CTZ32 __builtin___count_trailing_zero32
#define CTZ64 __builtin___count_trailing_zero64
#define ROTL32 __builtin___rotate_left32
#define ROTR32 __builtin___rotate_right32
#define ROTL64 __builtin___rotate_left64
#define ROTR64 __builtin___rotate_right64
#define COPY(d, s, n) __copy(d, s, n)
#define CLEAR(p, n) __clear(p, n)
#define DIVMOD(a, b, q, r) __rt_divmod(a, b, q, r)
#define SINCOS(x, s, c) __rt_sincos(x, s, c)
#define ALLOCA2 __alloca
#define ALLOCA3 alloca
#endif
void *_alloca(unsigned int);

/* Run-time values the compilers cannot fold. */
static volatile int vi;
/* The store and the load of a volatile must both happen, so the compiler cannot carry the constant
   over to the use. */
static int I(int x) { vi = x; return vi; }
static unsigned U(unsigned x) { vi = (int)x; return (unsigned)vi; }
static volatile long long vl;
/* The trip through signed long long keeps all 64 bits, so values such as 0x8000000000000000 come
   back unchanged. */
static unsigned long long UL(unsigned long long x) { vl = (long long)x; return (unsigned long long)vl; }
static volatile double vd;
static double D(double x) { vd = x; return vd; }

static int sign(int x) { return x < 0 ? -1 : x > 0; }

/* Prints exactly n bytes and shows a zero byte as '.', so cleared bytes and buffers without a
   terminator stay visible. p must have n readable bytes. */
static void show(const char *what, const char *p, int n)
{
    printf("%s [", what);
    for (int i = 0; i < n; ++i)
        printf("%c", p[i] ? p[i] : '.');
    printf("]\n");
}

static void memory(void)
{
    char buf[16];
    strcpy(buf, "0123456789");
    /* Source bytes 0 to 4 overlap destination bytes 2 to 6. The result is 0101234789; a plain copy
       from the low end would reread its own output and give 0101010789. */
    B(memmove)(buf + 2, buf, 5);
    show("memmove up", buf, 10);
    strcpy(buf, "0123456789");
    /* The overlap runs the other way, giving 2345656789, so here a copy from the high end would
       spoil the source. */
    B(memmove)(buf, buf + 2, 5);
    show("memmove down", buf, 10);
    strcpy(buf, "0123456789");
    B(memmove)(buf + 3, buf, I(6));
    show("memmove up rt", buf, 10);
    strcpy(buf, "0123456789");
    B(memmove)(buf + 1, buf + 4, I(5));
    show("memmove down rt", buf, 10);
    B(memmove)(buf, buf + 5, 0);
    strcpy(buf, "abcdefghij");
    /* The helper must also handle overlap: this gives aabcdfghij, and the downward copy after it
       gives cdfgdfghij. */
    COPY(buf + 1, buf, 4);
    show("copy up", buf, 10);
    COPY(buf, buf + 3, 4);
    show("copy down", buf, 10);

    char dst[40];
    const char *src = "the quick brown fox jumps over it";
    /* The counts are 0, 11, 22 and 33, the last being the full text without its terminator. The
       dashes behind it show whether a copy wrote too far. */
    for (int n = 0; n <= 33; n += 11) {
        B(memset)(dst, '-', sizeof dst);
        B(memcpy)(dst, src, I(n));
        show("memcpy rt", dst, 36);
    }
    B(memset)(dst, '-', sizeof dst);
    printf("memcpy value %d\n", (char *)B(memcpy)(dst, src, 3) == dst);
    B(memcpy)(dst + 4, src, 5);
    B(memcpy)(dst + 10, src, 17);
    B(memcpy)(dst + 30, src + 1, 1);
    show("memcpy", dst, 36);

    B(memset)(dst, 'x', 7);
    B(memset)(dst + 7, I('y'), 20);
    B(memset)(dst + 27, 'z', I(3));
    /* Only the low byte of the value counts: 0x141 stores 0x41, the letter A. */
    B(memset)(dst + 30, I(0x141), I(5));
    printf("memset value %d\n", (char *)B(memset)(dst + 35, 'w', 0) == dst + 35);
    show("memset", dst, 36);
    char *p = dst;
    CLEAR(p, 5);
    /* Byte 5 lies between the two cleared ranges and must still be x, so the line reads
       ".....x...yyy". */
    CLEAR(dst + 6, I(3));
    show("clear", dst, 12);

    /* The strings first differ at index 3, so counts 0 to 3 compare equal and 4 to 6 give -1. */
    const char *a = "abcdef", *b = "abcxef";
    printf("memcmp rt:");
    for (int n = 0; n <= 6; ++n)
        printf(" %d", sign(B(memcmp)(a, b, I(n))));
    printf("\nmemcmp: %d %d %d %d %d\n", sign(B(memcmp)(a, b, 0)), sign(B(memcmp)(a, b, 3)),
           sign(B(memcmp)(a, b, 4)), sign(B(memcmp)(b, a, 6)), sign(B(memcmp)(a, a, 6)));
    /* Bytes compare as unsigned, so 0x80 is above 0x01 and the sign is 1; signed bytes would give
       -1. */
    printf("memcmp unsigned %d\n", sign(B(memcmp)("\x80", "\x01", 1)));

    const char *hay = "needle in a haystack";
    printf("memchr: %d %d %d %d\n", (int)((char *)B(memchr)(hay, 'i', 20) - hay), B(memchr)(hay, 'q', 20) == 0,
           B(memchr)(hay, 'n', 0) == 0, (int)((char *)B(memchr)(hay, 'k', 20) - hay));
    printf("memchr rt: %d %d %d %d\n", (int)((char *)B(memchr)(hay, I('y'), I(20)) - hay),
           B(memchr)(hay, 'y', I(10)) == 0, B(memchr)(hay, 'n', I(0)) == 0, B(memchr)(0, 0, I(0)) == 0);
    /* The searched value is cut to a byte as well: 0x161 finds the 'a' at index 10. */
    printf("memchr byte %d\n", (int)((char *)B(memchr)(hay, I(0x100 + 'a'), 20) - hay));
}

static void wide(void)
{
    wchar_t w[12], v[12];
    /* Both bytes of the elements change with i (0x61, 0x162, 0x263), so a routine that moved or
       compared the wrong width would show. */
    for (int i = 0; i < 12; ++i)
        w[i] = (wchar_t)(0x100 * i + 'a' + i);
    B(wmemcpy)(v, w, 12);
    B(wmemmove)(v + 1, v, 4);
    /* Counts are in elements, not bytes: v[7] to v[9] move down by one place. */
    B(wmemmove)(v + 6, v + 7, I(3));
    printf("wmem:");
    for (int i = 0; i < 12; ++i)
        printf(" %x", v[i]);
    B(wmemset)(v, 0x1234, 3);
    B(wmemset)(v + 3, (wchar_t)I(0xABCD), I(2));
    /* v[5] lies just past the second fill and must keep its earlier value. */
    printf("\nwmemset: %x %x %x %x %x\n", v[0], v[2], v[3], v[4], v[5]);
    printf("wmemcmp: %d %d %d %d\n", sign(B(wmemcmp)(w, v, 12)), sign(B(wmemcmp)(w, w, 12)),
           sign(B(wmemcmp)(v, w, I(0))), sign(B(wmemcmp)(w + 1, v + 1, I(2))));
    /* 0x8000 would be negative as a signed 16-bit value, so the expected sign of 1 shows that
       elements compare as unsigned. */
    wchar_t big[2] = {0x8000, 0}, small[2] = {0x0001, 0};
    printf("wmemcmp unsigned %d\n", sign(B(wmemcmp)(big, small, 1)));
    printf("wmemchr: %d %d %d %d\n", (int)(B(wmemchr)(w, w[5], 12) - w), B(wmemchr)(w, 'q', 12) == 0,
           B(wmemchr)(w, w[0], I(0)) == 0, (int)(B(wmemchr)(w, (wchar_t)I(w[11]), I(12)) - w));
    wchar_t s[8];
    B(wcscpy)(s, L"xyz");
    printf("wcs: %u %u %d %d %d %d\n", (unsigned)B(wcslen)(L"abc"), (unsigned)B(wcslen)(s),
           sign(B(wcscmp)(s, L"xyz")), sign(B(wcscmp)(s, L"xz")), sign(B(wcscmp)(L"x", s)), sign(B(wcscmp)(s, L"")));
}

static void strings(void)
{
    char d[16];
    const char *s = "abc", *empty = "";
    B(strcpy)(d, "hello");
    printf("strcpy %s %d\n", d, B(strcpy)(d + 6, "") == d + 6);
    /* The copy stops at the embedded zero, so d[3] still holds the 'l' of "hello" and prints as
       108. */
    B(strcpy)(d, "ab\0cd");
    printf("strcpy embedded %s %d\n", d, d[3]);
    printf("strlen: %u %u %u %u %u\n", (unsigned)B(strlen)("hello"), (unsigned)B(strlen)(""),
           (unsigned)B(strlen)("ab\0cd"), (unsigned)B(strlen)(s), (unsigned)B(strlen)(empty));
    printf("strcmp: %d %d %d %d %d %d %d %d\n", sign(B(strcmp)(s, "abc")), sign(B(strcmp)(s, "abd")),
           sign(B(strcmp)(s, "ab")), sign(B(strcmp)(s, "")), sign(B(strcmp)("", s)), sign(B(strcmp)("", empty)),
           sign(B(strcmp)("abd", s)), sign(B(strcmp)(s, "ab\0cd")));
    /* The byte 0xe9 must rank above 'a', which holds only if characters compare as unsigned. */
    printf("strcmp unsigned %d\n", sign(B(strcmp)("\xe9", s)));
}

static void integers(void)
{
    /* The most negative int has no positive counterpart in 32 bits, so it is tried both as a
       constant and at run time. */
    printf("abs: %d %d %d %d %d %d\n", B(abs)(-2147483647 - 1), B(abs)(0), B(abs)(-5), B(abs)(I(-2147483647 - 1)),
           B(abs)(I(-7)), B(abs)(I(9)));
    printf("labs: %ld %ld\n", B(labs)(-3L), B(labs)((long)I(-11)));
    printf("llabs: %llx %lld %lld %llx\n", (unsigned long long)B(llabs)((long long)0x8000000000000000ull),
           B(llabs)(-1LL), B(llabs)((long long)UL(-123456789012LL)), (unsigned long long)B(llabs)((long long)UL(0x8000000000000000ull)));
    /* Quotients round toward zero and the remainder takes the dividend's sign: -7 by 2 gives -3
       and -1, 7 by -2 gives -3 and 1. */
    div_t q = B(div)(-7, 2), r = B(div)(I(7), I(-2)), z = B(div)(I(-9), 3);
    ldiv_t l = B(ldiv)(-100L, (long)I(7));
    printf("div: %d %d %d %d %d %d %ld %ld\n", q.quot, q.rem, r.quot, r.rem, z.quot, z.rem, l.quot, l.rem);
    int dq, dr;
    DIVMOD(I(-17), I(5), dq, dr);
    printf("divmod: %d %d\n", dq, dr);

    static const unsigned w32[] = {0, 1, 2, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
    static const unsigned long long w64[] = {0, 1, 0x80000000ull, 0x100000000ull, 0x8000000000000000ull,
                                             0x8000000000000001ull};
    /* Counts below zero, at the width and above it are included because rotation takes them modulo
       the width. The loops below use literal bounds that must match the lengths of these tables. */
    static const int counts[] = {-1, 0, 1, 31, 32, 33, 63, 64};
    for (int i = 0; i < 6; ++i)
        printf("bits32 %x: %d %d\n", w32[i], CLZ32(U(w32[i])), CTZ32(U(w32[i])));
    for (int i = 0; i < 6; ++i)
        printf("bits64 %llx: %d %d\n", w64[i], CLZ64(UL(w64[i])), CTZ64(UL(w64[i])));
    printf("bits const: %d %d %d %d %d %d %d %d %d\n", CLZ32(0), CLZ32(1), CLZ32(0x80000000u), CTZ32(0),
           CTZ32(0x80000000u), CLZ64(0), CLZ64(1), CTZ64(0x8000000000000000ull), CTZ64(0x100000000ull));
    for (int k = 0; k < 8; ++k)
        printf("rot %d: %x %x %llx %llx\n", counts[k], ROTL32(U(0x80000001u), I(counts[k])),
               ROTR32(U(0x80000001u), I(counts[k])), ROTL64(UL(0x8000000000000003ull), I(counts[k])),
               ROTR64(UL(0x8000000000000003ull), I(counts[k])));
    /* Worked by hand, 0x80000001 rotated left by 1 or 33 is 3, and by -1 it is 0xc0000000. */
    printf("rot const: %x %x %x %x %x %llx %llx %llx\n", ROTL32(0x80000001u, 1), ROTR32(0x80000001u, 1),
           ROTL32(0x80000001u, 33), ROTL32(0x80000001u, -1), ROTR32(0x12345678u, 32), ROTL64(0x8000000000000003ull, -1),
           ROTR64(0x8000000000000003ull, 65), ROTL64(1ull, 63));
    /* The operand widens to 32 bits before it rotates, so 0x8001 becomes 0x10002; a 16-bit
       rotation would give 3. */
    unsigned short h = (unsigned short)U(0x8001);
    printf("rot narrow: %x\n", ROTL32(h, 1));
}

/* How far apart two doubles are in units of the last place. */
static unsigned long long ulps(double a, double b)
{
    union { double d; long long i; } x, y;
    /* Two NaNs count as equal whatever their bits, and a NaN against a number gets the largest
       distance. */
    if (a != a || b != b)
        return (a != a) == (b != b) ? 0 : ~0ull;
    /* This also makes 0.0 and -0.0 equal, so a caller that cares about the sign of zero must test
       it separately. */
    if (a == b)
        return 0;
    x.d = a;
    y.d = b;
    /* Bit patterns of negative doubles grow as the value falls. Subtracting from the sign bit puts
       both signs on one rising scale: -0.0 maps to 0 and the negative number nearest zero to -1. */
    if (x.i < 0)
        x.i = (long long)0x8000000000000000ull - x.i;
    if (y.i < 0)
        y.i = (long long)0x8000000000000000ull - y.i;
    return x.i > y.i ? (unsigned long long)(x.i - y.i) : (unsigned long long)(y.i - x.i);
}

/* msvcrt's functions, called from a file built by clang without builtins */
double ref_sin(double), ref_cos(double), ref_tan(double), ref_atan(double), ref_acos(double), ref_asin(double);
double ref_log10(double), ref_log(double), ref_exp(double), ref_atan2(double, double), ref_pow(double, double);

static void near(const char *what, double x, double got, double want)
{
    unsigned long long d = ulps(got, want);
    /* Results up to two units apart print nothing, so small rounding differences do not alter the
       output. */
    if (d > 2)
        printf("%s(%.17g): %.17g, msvcrt %.17g\n", what, x, got, want);
}

static void math(void)
{
    static const double any[] = {0.0, 0.5, -0.75, 1.0, 2.5, -3.0, 10.0, -100.0, 1e-5};
    static const double unit[] = {-0.9, -0.5, 0.0, 0.3, 0.7, 0.95};
    static const double positive[] = {1e-3, 0.5, 1.0, 2.0, 10.0, 12345.678, 1e300};
    static const double powers[][2] = {{2.0, 0.5}, {1.5, 3.0}, {10.0, -2.0}, {-8.0, 3.0}, {-2.0, 2.0}, {-2.0, 0.5},
                                       {0.0, 2.0}, {0.0, -1.0}, {0.0, 0.0}, {3.0, 0.0}, {0.25, -0.5}, {-0.0, 3.0},
                                       {1.5, 150.0}, {-1.1, 301.0}, {0.9, -400.0}, {-0.0, -3.0}};
    for (int i = 0; i < 9; ++i) {
        double x = D(any[i]);
        near("sin", x, B(sin)(x), ref_sin(x));
        near("cos", x, B(cos)(x), ref_cos(x));
        near("tan", x, B(tan)(x), ref_tan(x));
        near("atan", x, B(atan)(x), ref_atan(x));
        near("exp", x, B(exp)(x), ref_exp(x));
        near("atan2", x, B(atan2)(x, D(0.5)), ref_atan2(x, 0.5));
        near("atan2", x, B(atan2)(D(-1.5), x), ref_atan2(-1.5, x));
        /* fabs keeps the argument of sqrt from being negative, so no NaN is printed. */
        printf("sqrt/fabs %.17g %.17g %.9g\n", B(sqrt)(B(fabs)(x)), B(fabs)(x), (double)B(fabsf)((float)x));
        double s, c;
        SINCOS(x, s, c);
        near("sincos s", x, s, ref_sin(x));
        near("sincos c", x, c, ref_cos(x));
    }
    for (int i = 0; i < 6; ++i) {
        double x = D(unit[i]);
        near("acos", x, B(acos)(x), ref_acos(x));
        near("asin", x, B(asin)(x), ref_asin(x));
    }
    for (int i = 0; i < 7; ++i) {
        double x = D(positive[i]);
        near("log", x, B(log)(x), ref_log(x));
        near("log10", x, B(log10)(x), ref_log10(x));
    }
    for (int i = 0; i < 16; ++i) {
        double x = D(powers[i][0]), y = D(powers[i][1]);
        double got = B(pow)(x, y), want = ref_pow(x, y);
        /* Dividing by a zero result gives an infinity of the zero's sign. This tells pow(-0.0,
           3.0), which is -0.0, from 0.0, a difference ulps ignores. */
        if (ulps(got, want) > 2 || (got == 0 && (1 / got > 0) != (1 / want > 0)))
            printf("pow(%g, %g): %.17g, msvcrt %.17g\n", x, y, got, want);
    }
    printf("const: %.17g %.17g %.17g\n", B(sqrt)(2.0), B(fabs)(-1.25), B(pow)(2.0, 10.0));
    near("sin const", 0.5, B(sin)(0.5), ref_sin(0.5));
    near("exp const", 1.0, B(exp)(1.0), ref_exp(1.0));
    /* 1e22 is beyond the 2^63 limit of the x87 sine and cosine instructions, which leave such an
       operand unreduced. The check therefore asks only for values within -1 to 1 whose squares add
       up to 1. */
    double huge = D(1e22), hs = B(sin)(huge), hc = B(cos)(huge);
    printf("huge: %d\n", hs >= -1 && hs <= 1 && hc >= -1 && hc <= 1 && fabs(hs * hs + hc * hc - 1) < 1e-9);
    B(sin)(D(1.0));
    printf("math done\n");
}

static int aligned(void *p) { return ((unsigned)p & 3) == 0; }

/* Writes a pattern that depends on value and returns only the alignment result. Callers reread the
   bytes later, once other allocations have had a chance to overwrite them. */
static int fill_and_check(char *p, int n, int value)
{
    int ok = aligned(p);
    for (int i = 0; i < n; ++i)
        p[i] = (char)(value + i);
    return ok;
}

/* Each level fills its block, lets the deeper levels allocate theirs, then checks that its own
   bytes survived. Sizes run from 37 bytes at depth 12 down to 1, most of them not multiples of
   four. */
static int recurse(int depth)
{
    int n = depth * 3 + 1;
    char *p = ALLOCA2((unsigned)n);
    int ok = fill_and_check(p, n, depth);
    if (depth)
        ok &= recurse(depth - 1);
    for (int i = 0; i < n; ++i)
        ok &= p[i] == (char)(depth + i);
    return ok;
}

#pragma disable_stackalloc on
static int inline_alloca(int n)
{
    char *a = _alloca(5), *b = ALLOCA3((unsigned)I(n));
    /* The single & makes both fills run even if the first reports bad alignment; && would skip the
       second. */
    int ok = fill_and_check(a, 5, 1) & fill_and_check(b, n, 2);
    _alloca(3);
    char *c = _alloca(I(7));
    ok &= fill_and_check(c, 7, 3);
    /* The first block is reread after three later allocations, one of them with its result
       dropped, to show that none of them overlaps it. */
    for (int i = 0; i < 5; ++i)
        ok &= a[i] == (char)(1 + i);
    return ok;
}
#pragma disable_stackalloc off

static void stack(void)
{
    int ok = 1;
    /* The blocks are released only when the function returns, so the 40 allocations add up to at
       least 310 bytes of stack. */
    for (int i = 1; i <= 20; ++i) {
        char *p = _alloca((unsigned)I(i));
        ok &= fill_and_check(p, i, i);
        char *q = _alloca(5);
        ok &= fill_and_check(q, 5, i);
    }
    printf("alloca loop %d\n", ok);
    printf("alloca recursion %d\n", recurse(12));
    printf("alloca inline %d %d\n", inline_alloca(9), inline_alloca(1));
}

int main(void)
{
    memory();
    wide();
    strings();
    integers();
    math();
    stack();
    return 0;
}
