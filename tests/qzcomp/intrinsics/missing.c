/* The functions the program calls that msvcrt.dll does not export, with
   msvcrt's meaning; linked into every build of the program. */
#include <wchar.h>

wchar_t *wmemmove(wchar_t *d, const wchar_t *s, size_t n)
{
    if (d < s)
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    else
        for (size_t i = n; i-- > 0;)
            d[i] = s[i];
    return d;
}

wchar_t *wmemcpy(wchar_t *d, const wchar_t *s, size_t n) { return wmemmove(d, s, n); }

int wmemcmp(const wchar_t *a, const wchar_t *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

wchar_t *wmemset(wchar_t *d, wchar_t c, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = c;
    return d;
}

wchar_t *wmemchr(const wchar_t *s, wchar_t c, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (s[i] == c)
            return (wchar_t *)s + i;
    return 0;
}

long long llabs(long long x) { return x < 0 ? -(unsigned long long)x : x; }

float fabsf(float x) { return x < 0 ? -x : x; }

/* msvcrt's own math functions, which the program compares with what its
   builds compute. */
#include <math.h>
double ref_sin(double x) { return sin(x); }
double ref_cos(double x) { return cos(x); }
double ref_tan(double x) { return tan(x); }
double ref_atan(double x) { return atan(x); }
double ref_acos(double x) { return acos(x); }
double ref_asin(double x) { return asin(x); }
double ref_log10(double x) { return log10(x); }
double ref_log(double x) { return log(x); }
double ref_exp(double x) { return exp(x); }
double ref_atan2(double y, double x) { return atan2(y, x); }
double ref_pow(double x, double y) { return pow(x, y); }
