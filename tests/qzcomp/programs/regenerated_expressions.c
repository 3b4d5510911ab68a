/* Logical and conditional operators the front end turned into branches and
   flags, branches that only set one variable, and divisions with modulos
   (and sines with cosines) of the same operands: with every value of the
   conditions, with conditions an arm changes or that have effects, with a
   call or a store through a pointer between a division and its modulo, and
   signed and unsigned pairs at their edges. */
int printf(const char *, ...);
__declspec(dllimport) double sin(double);
__declspec(dllimport) double cos(double);

static int calls_made;
/* Returns its argument unchanged, so only the total in calls_made shows how often a caller
   evaluated it. */
static int counted(int x) { calls_made++; return x; }
int shared;
static void bump_shared(void) { shared += 5; }

/* b is counted only when a is nonzero; evaluating it regardless would leave the result right but
   raise the total of calls. */
static int and_of(int a, int b) { return a && counted(b); }
static int or_of(int a, int b) { return a || b > 3; }
/* The flag must be exactly 0 or 1, since it is both stored and used in arithmetic: a = 1, b = -3
   stores 1 and returns 2. */
static int and_stored(int a, int b, int *out) { int t = a > 0 && b < 0; *out = t; return t + 1; }
static int choose_return(int c, int a, int b) { if (c) return a; return b; }
static int choose_not(int c, int a, int b) { if (!c) return a; return b; }
static int choose_join(int c, int a, int b) { int x; if (c > 2) x = a; else x = b; return x * 3; }
static int choose_join_not(int c, int a, int b) { int x; if (!c) x = a; else x = b; return x - 1; }
static int choose_test(int c, int a, int b) { int x; if (c < 0) x = a; else x = b; if (x > 4) return 1; return 0; }
static int choose_store(int c, int a, int b, int *o) { int x; if (c) x = a + 1; else x = b; *o = x; return c; }
static int choose_chain(int c, int d, int a, int b, int e)
{
    int x;
    if (c > 0) x = a; else if (d) x = b; else x = e;
    return x;
}
/* The one read is a call's argument; beside another call's effects. */
static int choose_argument(int c, int a, int b) { int x; if (c > 2) x = a; else x = b; return counted(x) + 1; }
static int sum_of(int a, int b) { return a * 10 + b; }
static int choose_beside_call(int c, int a, int b)
{
    int x;
    if (c > 2) x = a; else x = b;
    return sum_of(counted(a), x);
}
/* The pointer is read only in the arm where it is not null; a null one gives -1 and makes no
   counted call. */
static int choose_call(int *p) { int x; if (p) x = counted(*p); else x = -1; return x; }
static int set_one(int c, int x) { if (c) x = 1; return x; }
static int set_not(int c, int x) { if (!c) x = -7; return x; }
/* The store of 4 comes first and stands when c is 0. With c = -3 the second store replaces it and
   the result is -2. */
static int set_global(int c) { shared = 4; if (c) shared = c + 1; return shared; }
/* The first arm changes what the condition reads. */
static int arms_change_condition(int c, int x)
{
    int *p = &x;
    /* The condition may be tested only once. With c = 4 the first arm makes c -4, and a second
       test would then wrongly take the other arm and set 10. */
    if (c > 0)
        c = -c;
    else
        c = 10;
    return c + *p;
}
static int arms_call_condition(int c)
{
    int y;
    /* The condition has an effect, so it must be evaluated once per call even though only its
       truth is used. */
    if (counted(c))
        y = 1;
    else
        y = 2;
    return y;
}
static unsigned char small_flag(int c) { unsigned char f = 3; if (c) f = 9; return f; }
static double float_join(int c, double a, double b) { double x; if (c) x = a; else x = b; return x; }

/* Conditional stores of every width: bytes and halfwords (stored from a
   whole register), register pairs, and x87 values, into globals and
   locals; conditions of 64-bit and floating operands, NaN among them. */
static signed char g_schar;
static unsigned char g_uchar;
static short g_short;
static unsigned short g_ushort;
static long long g_wide;
static double g_double;
static void store_narrow(int c, int v)
{
    g_schar = -5;
    g_uchar = 250;
    g_short = -300;
    g_ushort = 60000;
    /* Each condition guards one width, and a false one must leave the value stored above. With c =
       2 and v = 69, g_schar becomes 69, g_uchar 70 and g_short 69000 - 65536 = 3464, while
       g_ushort stays 60000. */
    if (c > 1) g_schar = (signed char)v;
    if (c) g_uchar = (unsigned char)(v + 1);
    if (c < 3) g_short = (short)(v * 1000);
    if (!c) g_ushort = (unsigned short)v;
}
static int narrow_locals(int c, int v)
{
    char x = 7;
    short y = -9;
    if (c > 0) x = (char)v;
    /* The narrowing wraps: v = 26 gives -39974, which is 25562 as a short. The factor of 100000
       below exceeds any short, so both locals show in the one result. */
    if (c < 2) y = (short)(v - 40000);
    return x * 100000 + y;
}
static long long wide_local(int c, long long v) { long long x = -1; if (c > 2) x = v; return x; }
static unsigned long long wide_condition(long long a, long long b, unsigned long long v)
{
    unsigned long long x = 5;
    /* The comparison is signed and 64 bits wide. For v << 33 against 1 << 34 both low halves are
       zero, so the high halves decide: v = 1 takes the arm, v = 2 is equal and keeps 5. */
    if (a < b) x = v;
    return x;
}
/* The value passed by main has a zero low half, so subtracting 3 has to borrow from the high half. */
static void wide_global(int c, long long v) { g_wide = 1LL << 40; if (c) g_wide = v - 3; }
static double double_local(int c, double v) { double x = 0.5; if (c) x = v; return x; }
/* A comparison with NaN on either side is false, so x keeps -1; turning the test into b <= a with
   the arms swapped would break that. */
static float float_condition(double a, double b, float v) { float x = -1.0f; if (a < b) x = v; return x; }
static long double long_double_local(int c, long double v) { long double x = 2; if (c >= 3) x = v; return x; }
static void double_global(int c, double v) { g_double = 1.0; if (c > 1) g_double = v * 2; }

static int div_mod(int a, int b, int *r) { int q = a / b; *r = a % b; return q; }
static unsigned udiv_mod(unsigned a, unsigned b, unsigned *r) { unsigned q = a / b; *r = a % b; return q; }
static int mod_first(int a, int b, int *q) { int r = a % b; *q = a / b; return r; }
static int div_other(int a, int b, int c, int *r) { int q = a / b; *r = a % c; return q; }
/* The call changes the dividend between the two: the modulo sees the new value. */
static int div_call_mod(int b, int *r) { int q = shared / b; bump_shared(); *r = shared % b; return q; }
/* A store through a pointer that may be the dividend. */
static int div_store_mod(int *a, int b, int *p, int *r) { int q = *a / b; *p = 100; *r = *a % b; return q; }
static int div_assign_mod(int a, int b, int *r) { int q = a / b; a = a + 1; *r = a % b; return q; }
/* One bit pattern is divided as signed and reduced as unsigned, so a single division can't serve
   both. For -7 and 4 the quotient is -1, and the remainder is 4294967289 % 4 = 1, not -3. */
static int mixed_types(int a, unsigned b, unsigned *r) { int q = a / (int)b; *r = (unsigned)a % b; return q; }

static double sin_cos(double x, double *c) { double s = sin(x); *c = cos(x); return s; }
static double sin_cos_other(double x, double y, double *c) { double s = sin(x); *c = cos(y); return s; }

static const int values[] = {-3, 0, 1, 2, 3, 4, 7};
/* The lowest entry is -2147483647. One less would overflow in div_other, whose second divisor is
   -1 when the first is -2. */
static const int dividends[] = {-7, 7, -8, 100, 0, 2147483647, -2147483647};
static const int divisors[] = {2, -2, 3, -3, 7, 1};
static const unsigned udividends[] = {0x80000000u, 0xffffffffu, 7u, 0u, 3u};
static const unsigned udivisors[] = {3u, 2u, 0x80000001u, 1u, 7u};
static const double angles[] = {0.0, 0.5, 1.0, -2.0, 3.0};

int main(void)
{
    int i, k, b;
    for (i = 0; i < 7; ++i) {
        int v = values[i];
        for (k = 0; k < 7; ++k) {
            int w = values[k];
            int out = 0;
            int t = and_stored(v, w, &out);
            /* The order in which these arguments are evaluated does not affect the line:
               set_global writes shared before reading it, and the counted calls only add to a
               total printed later. */
            printf("%d %d: %d %d %d/%d %d %d %d %d %d %d %d %d %d %d\n", v, w, and_of(v, w), or_of(v, w), t, out,
                   choose_return(v, w, 11), choose_not(v, w, 11), choose_join(v, w, -w), choose_join_not(v, w, -w),
                   choose_call(v > 2 ? &out : 0), set_one(v, w), set_not(v, w), set_global(v),
                   arms_change_condition(v, w), arms_call_condition(w));
        }
        printf("%d: %u %.3f\n", v, (unsigned)small_flag(v), float_join(v, 1.5, -2.25));
        for (k = 0; k < 7; ++k) {
            int o = 0, c = choose_store(v, values[k], -v, &o);
            printf("%d %d: %d %d %d %d %d %d\n", v, values[k], choose_test(v, values[k], -values[k]), c, o,
                   choose_chain(v, values[k], 3, 4, 5), choose_argument(v, values[k], 9),
                   choose_beside_call(v, values[k], -2));
        }
    }
    /* The total is 210: and_of adds 42 (six nonzero v times seven w), choose_call 21 (three v
       above 2), and arms_call_condition, choose_argument and choose_beside_call 49 each. */
    printf("calls %d\n", calls_made);
    for (i = 0; i < 7; ++i) {
        int v = values[i];
        double zero = 0.0, nan = zero / zero;
        store_narrow(v, v * 37 - 5);
        printf("%d: %d %d %d %d %d\n", v, g_schar, g_uchar, g_short, g_ushort, narrow_locals(v, v * 29 - 3));
        wide_global(v, (long long)v << 35);
        double_global(v, v + 0.25);
        printf("%d: %lld %llu %llu %lld %g\n", v, wide_local(v, (long long)v * -123456789012LL),
               wide_condition((long long)v << 33, 1LL << 34, 0xfedcba9876543210ull + v), wide_condition(v, v, 1),
               g_wide, g_double);
        printf("%d: %g %g %g %g %g\n", v, double_local(v, v * 1.5), float_condition(v, 2.0, v * 0.5f),
               float_condition(nan, v, 3.0f), float_condition(v, nan, 4.0f), (double)long_double_local(v, v - 0.125));
    }

    for (i = 0; i < 7; ++i)
        for (k = 0; k < 6; ++k) {
            int a = dividends[i], d = divisors[k], r1, r2, r3;
            int q1 = div_mod(a, d, &r1);
            /* mod_first returns the remainder and stores the quotient, so r0 must equal r1 and r2
               must equal q1. For -7 and 2 the line starts with -3 -1 -1 -3, as division truncates
               toward zero. */
            int r0 = mod_first(a, d, &r2);
            int q3 = div_other(a, d, d + 1, &r3);
            printf("%d %d: %d %d %d %d %d %d\n", a, d, q1, r1, r0, r2, q3, r3);
        }
    for (i = 0; i < 5; ++i)
        for (k = 0; k < 5; ++k) {
            unsigned r;
            unsigned q = udiv_mod(udividends[i], udivisors[k], &r);
            printf("%u %u: %u %u\n", udividends[i], udivisors[k], q, r);
        }
    for (b = 1; b < 5; ++b) {
        int r, r2, r3, cell = 17, other = 0, q, q2, q3, q4;
        unsigned ur;
        /* Set again on each pass, because div_call_mod leaves shared 5 higher. */
        shared = 13;
        /* With b = 4 the quotient is 13 / 4 = 3 and the remainder 18 % 4 = 2; reusing the first
           division would give 1. */
        q = div_call_mod(b, &r);
        /* An odd b makes the store hit the dividend: b = 3 gives quotient 5 from 17 but remainder
           1 from 100. An even b writes other, and the remainder still comes from 17. */
        q2 = div_store_mod(&cell, b, b & 1 ? &cell : &other, &r2);
        q3 = div_assign_mod(22, b, &r3);
        q4 = mixed_types(-7, (unsigned)b, &ur);
        printf("%d: %d %d %d %d %d %d %d %u\n", b, q, r, q2, r2, q3, r3, q4, ur);
    }
    for (i = 0; i < 5; ++i) {
        double c, c2;
        double s = sin_cos(angles[i], &c);
        double s2 = sin_cos_other(angles[i], angles[i] + 1.0, &c2);
        printf("%.6f %.6f %.6f %.6f\n", s, c, s2, c2);
    }
    return 0;
}
