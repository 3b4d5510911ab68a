/* Scalar float and double code: arithmetic, compares with NaN operands as
   branches and as values, ?:, conversions at the edges of the integer
   ranges, arguments and results, and a long double and a sine in float
   loops (those stay with the x87 unit). */
int printf(const char *, ...);

/* The x87's sine, the same in both builds. */
static double x87sin(double x)
{
    double r;
    /* fld pushes x, fsin replaces it with the sine and fstp pops that into r, which leaves the x87
       stack as it was. */
    __asm fld x
    __asm fsin
    __asm fstp r
    return r;
}

typedef unsigned long long u64;
typedef long long i64;

static float fmix(float a, float b, float c) { return a * b - c / a + (b - c) * 0.5f; }
static double dmix(double a, double b, double c) { return a * b - c / a + (b - c) * 0.5; }
static float fneg(float a) { return -a; }
/* The product rounds to float before the sum: 2^-11, where a product kept
   wider would leave 2^-11 + 2^-24. */
static float fmuladd(float a, float b, float c) { return a * b + c; }
/* -0.0 < 0 is false, so -0.0 comes back with its sign kept. */
static double dabs(double a) { return a < 0 ? -a : a; }
static float pick(int k, float a, float b) { return k ? a : b; }
static double dpick(double x, double y, double a, double b) { return x < y ? a : b; }
static float sum8(float a, double b, float c, double d, float e, double f, float g, double h)
{
    /* a + b is already a double, so the sum runs in double and rounds to float once, at the
       return. */
    return (float)(a + b + c + d + e + f + g + h);
}

static const char *rel(int lt, int gt, int le, int ge, int eq, int ne)
{
    static char text[7];
    /* Nothing stores text[6]: static storage starts as zero, which ends the string. 1 against 2
       gives "<-l--!", a NaN operand "-----!". */
    text[0] = lt ? '<' : '-';
    text[1] = gt ? '>' : '-';
    text[2] = le ? 'l' : '-';
    text[3] = ge ? 'g' : '-';
    text[4] = eq ? '=' : '-';
    text[5] = ne ? '!' : '-';
    return text;
}

/* More values live at once than there are XMM registers, and values live
   across calls: some live in frame slots. */
static double pressure(const double *v, float (*f)(float, float, float))
{
    /* Nesting to the right leaves each left product waiting for the inner ones, which is what
       fills the registers. v[8] must not be zero, nor v[4], by which fmix divides. */
    return (v[0] * v[1] + (v[2] * v[3] + (v[4] * v[5] + (v[6] * v[7] + (v[8] * v[9] + (v[1] - v[3]) *
           (v[5] - v[7] * (v[0] + v[9]))))))) + v[2] * fmix((float)v[4], (float)v[6], 1.25f) -
           (v[3] / v[8]) * f((float)v[1], (float)v[2], (float)v[5]);
}

/* The branch forms, one jump each way. */
static int branches(double a, double b)
{
    int mask = 0;
    if (a < b) mask |= 1;
    if (a > b) mask |= 2;
    if (a <= b) mask |= 4;
    if (a >= b) mask |= 8;
    if (a == b) mask |= 16;
    if (a != b) mask |= 32;
    /* The negated tests need bits of their own because with a NaN !(a < b) holds while a >= b does
       not. A NaN gives 32 + 64 + 128 + 256 = 480, printed as 1e0. */
    if (!(a < b)) mask |= 64;
    if (!(a >= b)) mask |= 128;
    if (!(a == b)) mask |= 256;
    if (!(a != b)) mask |= 512;
    return mask;
}

static int fbranches(float a, float b)
{
    int mask = 0;
    /* The break allows one pass at most, so this tests a < b as a loop condition. A NaN ends with
       32 + 4096 + 8192, printed as 3020. */
    while (a < b) { mask |= 1; break; }
    if (a > b) mask |= 2; else mask |= 4096;
    if (a <= b) mask |= 4;
    if (a >= b) mask |= 8;
    if (a == b) mask |= 16; else mask |= 8192;
    if (a != b) mask |= 32;
    return mask;
}

int main(void)
{
    volatile float zero = 0.0f;
    /* Dividing by a volatile zero makes the NaN and the infinity at run time instead of as folded
       constants. */
    float nanf_ = zero / zero, inf = 1.0f / zero;
    float fv[] = {-2.5f, -0.5f, 0.0f, 1.0f, 3.25f, 1e-30f, 3e38f};
    double dv[] = {-2.5, -0.5, -0.0, 1.0, 1e-300, 1.7e308, 0.1};
    float cmpv[] = {1.0f, 2.0f, 0.0f, 0.0f, 0.0f};
    int i, j;
    cmpv[3] = nanf_;
    /* The exact square is 1 + 2^-11 + 2^-24, a tie between two floats that goes to the even one, 1
       + 2^-11. */
    printf("fma %a\n", (double)fmuladd(1.0f + 1.0f / 4096, 1.0f + 1.0f / 4096, -1.0f));
    {
        double p[10] = {1.5, -2.25, 3.125, 0.1, 7.0, -0.3, 2.5, 9.75, 1e-3, 4.0};
        printf("pressure %a %a\n", pressure(p, fmix), pressure(p + 0, fmuladd));
    }
    cmpv[4] = inf;

    for (i = 0; i < 7; ++i) {
        /* The steps of 3 here and 2 below, modulo 7, pair each entry with a different one. At i =
           2 the divisors in the mixes are zeros: fmix gives minus infinity, dmix plus infinity
           from -0.0. */
        float f = fv[i], g = fv[(i + 3) % 7];
        double d = dv[i], e = dv[(i + 2) % 7];
        printf("f%d %a %a %a %a %a\n", i, (double)(f + g), (double)(f - g), (double)(f * g), (double)(f / 3.0f),
               (double)fmix(f, g, 1.5f));
        printf("d%d %a %a %a %a %a\n", i, d + e, d - e, d * e, d / 7.0, dmix(d, e, 0.25));
        printf("u%d %a %a %a %a\n", i, (double)fneg(f), dabs(d), (double)-f, -d);
        /* Narrowing leaves float's range at both ends: 1e-300 becomes 0 and 1.7e308 infinity. */
        printf("c%d %a %a %a\n", i, (double)(float)d, (double)f * d, (double)(f * (float)e));
    }

    for (i = 0; i < 5; ++i)
        for (j = 0; j < 5; ++j) {
            float a = cmpv[i], b = cmpv[j];
            /* Widening to double is exact, so the same relations must hold in both widths. */
            double da = a, db = b;
            printf("%d%d %s %s %x %x\n", i, j, rel(a < b, a > b, a <= b, a >= b, a == b, a != b),
                   rel(da < db, da > db, da <= db, da >= db, da == db, da != db), branches(da, db),
                   fbranches(a, b));
            /* A NaN fails the compare and selects the second value: NaN against 1 gives 1, but 1
               against NaN gives NaN. */
            printf("   %a %a %a\n", (double)(a < b ? a : b), a > b ? da : db, dpick(da, db, 1.0, 2.0));
        }

    {
        volatile double big[] = {2147483648.0, 4294967295.0, 3e9, 2.5, -0.5, -2.5, 9.2233720368547758e18,
                                 2147483647.0, 0.999};
        volatile float fbig[] = {2147483648.0f, 3e9f, 2.5f, -0.5f, -2.5f, 9.2233720368547758e18f, 4294967040.0f};
        /* As floats, 0x80000180 is a tie that goes to the even 0x80000200, and 0xFFFFFF7F falls
           just short of half and drops to 0xFFFFFF00. */
        volatile unsigned uv[] = {0x80000081u, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 1u, 0u, 0x80000180u,
                                  0xFFFFFF7Fu};
        /* 16777217 is 2^24 + 1, the first integer a float cannot hold: it prints as 2^24 from
           float, exactly from double. */
        volatile int iv[] = {-1, 0x7FFFFFFF, -0x7FFFFFFF - 1, 16777217, -16777217};
        volatile i64 lv[] = {-0x7FFFFFFFFFFFFFFFLL - 1, 0x7FFFFFFFFFFFFFFFLL, -3, 0x20000000000001LL};
        /* The last value is 2^63 + 2^39 + 1, just past half of the 2^40 float spacing, so it
           rounds up. Going through double would lose the 1, and the tie would fall to 2^63. */
        volatile u64 qv[] = {0x8000000000000000ULL, 0xFFFFFFFFFFFFFFFFULL, 0x8000008000000001ULL};
        volatile unsigned char uc = 200;
        volatile signed char sc = -100;
        volatile unsigned short us = 65535;
        for (i = 0; i < 9; ++i) {
            double d = big[i];
            /* C leaves a cast undefined when the value does not fit, so each guard prints 0
               instead: 2147483648.0 shows as unsigned but as 0 for int. */
            printf("big%d %u %d %lld %a\n", i, d >= 0 && d < 4294967296.0 ? (unsigned)d : 0u,
                   d > -2147483649.0 && d < 2147483648.0 ? (int)d : 0, d < 9.2e18 ? (i64)d : 0LL, (double)(float)d);
        }
        for (i = 0; i < 7; ++i) {
            float f = fbig[i];
            printf("fbig%d %u %d %llu\n", i, f >= 0 && f < 4294967296.0f ? (unsigned)f : 0u,
                   f > -2147483648.0f && f < 2147483648.0f ? (int)f : 0, f >= 0 ? (u64)f : 0ULL);
        }
        for (i = 0; i < 8; ++i)
            printf("uv%d %a %a\n", i, (double)(float)uv[i], (double)uv[i]);
        for (i = 0; i < 5; ++i)
            printf("iv%d %a %a\n", i, (double)(float)iv[i], (double)iv[i]);
        for (i = 0; i < 4; ++i)
            printf("lv%d %a %a\n", i, (double)(float)lv[i], (double)lv[i]);
        for (i = 0; i < 3; ++i)
            printf("qv%d %a %a\n", i, (double)(float)qv[i], (double)qv[i]);
        printf("small %a %a %a %d %u\n", (double)(float)uc, (double)(float)sc, (double)us, (int)(signed char)(-3.75f),
               (unsigned)(unsigned short)(float)us);
    }

    {
        float acc = 0.0f, s = 0.0f;
        long double wide = 0.0L;
        double total = 0.0;
        for (i = 1; i <= 20; ++i) {
            float x = (float)i * 0.125f;
            acc += x * x - acc / 4.0f;
            /* The long double sum and the sine put x87 work between float operations in each pass,
               while acc, s and total must keep their values. */
            wide += (long double)x / 3.0L;
            s += (float)x87sin(x);
            /* pick adds x on odd passes and takes it away on even ones; sum8 comes to 3x + i +
               1.75, so 12.75 at i = 8. */
            total += pick(i & 1, x, -x) + sum8(x, i, x, 0.5, 1.0f, x * 2.0, -x, 0.25);
        }
        printf("loop %a %a %a %a\n", (double)acc, (double)wide, (double)s, total);
    }
    return 0;
}
