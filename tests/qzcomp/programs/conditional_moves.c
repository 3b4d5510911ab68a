/* Minimums, maximums and selects built with conditional moves: integer,
   unsigned, 64-bit, char and floating values, conditions of every relation
   with NaN operands among them, a floating value as a condition, a constant
   then-value, values read through pointers that only the chosen arm may
   dereference, and a condition that assigns what the values read.
   The optimizer turns every ?: into statements before code generation sees
   it, until its expression regeneration builds them again: without that
   rewrite, the ?: reach the code generator.
   qz-flags: -proc PentiumPro -inst cmov
   clang-flags: -march=pentiumpro */
#pragma opt_prelinearize off
int printf(const char *, ...);

/* One signature for each family lets main run every relation over the same operand pairs from a
   table. */
typedef int (*IntRelation)(double, double, int, int);
typedef double (*FloatRelation)(double, double, double, double);

static int lt(double a, double b, int x, int y) { return a < b ? x : y; }
static int gt(double a, double b, int x, int y) { return a > b ? x : y; }
static int le(double a, double b, int x, int y) { return a <= b ? x : y; }
static int ge(double a, double b, int x, int y) { return a >= b ? x : y; }
static int eq(double a, double b, int x, int y) { return a == b ? x : y; }
static int ne(double a, double b, int x, int y) { return a != b ? x : y; }
/* Not the same as ge once a NaN is involved: a < b is then false, so this yields x where ge yields
   y. Folding the negation into >= would change the result. */
static int notlt(double a, double b, int x, int y) { return !(a < b) ? x : y; }
static int noteq(double a, double b, int x, int y) { return !(a == b) ? x : y; }
/* a constant then-value is exchanged with the other: the condition is then
   tested for false */
static int ltk(double a, double b, int x, int y) { return a < b ? 5 : x + y; }
/* With main's arguments 10 and 20 the computed arm is 30, so a row of this kind shows 5 where the
   condition holds and 30 where it does not. */
static int gek(double a, double b, int x, int y) { return a >= b ? 5 : x + y; }
static int nek(double a, double b, int x, int y) { return a != b ? 5 : x + y; }
static int eqk(double a, double b, int x, int y) { return a == b ? 5 : x + y; }

static double flt(double a, double b, double x, double y) { return a < b ? x : y; }
static double fgt(double a, double b, double x, double y) { return a > b ? x : y; }
static double fle(double a, double b, double x, double y) { return a <= b ? x : y; }
static double fge(double a, double b, double x, double y) { return a >= b ? x : y; }
static double feq(double a, double b, double x, double y) { return a == b ? x : y; }
static double fne(double a, double b, double x, double y) { return a != b ? x : y; }
/* For a NaN operand this picks x, while fge picks y; the same split separates fnotgt from fle. */
static double fnotlt(double a, double b, double x, double y) { return !(a < b) ? x : y; }
static double fnotgt(double a, double b, double x, double y) { return !(a > b) ? x : y; }
static double fnoteq(double a, double b, double x, double y) { return !(a == b) ? x : y; }
static double fnotne(double a, double b, double x, double y) { return !(a != b) ? x : y; }

static int imin(int a, int b) { return a < b ? a : b; }
static int imax(int a, int b) { return a > b ? a : b; }
static unsigned umin(unsigned a, unsigned b) { return a < b ? a : b; }
static unsigned umax(unsigned a, unsigned b) { return a >= b ? a : b; }
/* Selects by c and does not compare a with b: with c equal to 0 it returns -5 even against 1LL <<
   40. */
static long long lmax(long long a, long long b, int c) { return c ? a : b; }
/* The two constants differ in both 32-bit halves, so on a 32-bit target a select that moved only
   one half would show in the output. */
static long long lpick(int c) { return c > 2 ? 0x123456789LL : -2LL; }
/* Operand order matters for NaN: the comparison is false and b is returned, so dmin(nan, 1) is 1
   but dmin(1, nan) would be NaN. */
static double dmin(double a, double b) { return a < b ? a : b; }
static double dmax(double a, double b) { return a > b ? a : b; }
static float fmin1(float a, float b) { return a <= b ? a : b; }
static int sel(int c, int x) { return c ? 5 : x; }
static int sel7(int c, int x) { return c ? x : 7; }
/* A floating condition is true when it compares unequal to zero. Hence -0.0 gives x, while NaN
   gives 5. */
static int dsel(double d, int x) { return d ? 5 : x; }
static double dsel2(double d, double x) { return d ? 5 : x; }
static int ndsel(double d, int x) { return !d ? 5 : x; }
/* The condition is a signed integer comparison but the values are floating. The x87 conditional
   moves test only the carry, zero and parity flags, so signed less-than has no direct form among
   them. */
static double isel(int c, double x, double y) { return c < 3 ? x : y; }
static double usel(unsigned c, double x, double y) { return c >= 3u ? x : y; }
static double esel(int c, double x, double y) { return c == 3 ? x : y; }
static double andsel(int c, int e, double x, double y) { return c && e ? x : y; }
/* The x86 conditional move has no 8-bit form, so char values have to be moved in wider registers. */
static char csel(int c, char a, char b) { return c ? a : b; }
/* Both arms promote to int before the selection, each by its own signedness: -3 stays -3 and 250
   stays 250. */
static int cmix(int c, signed char a, unsigned char b) { return c ? a : b; }
/* A conditional move with a memory source reads it whether or not the condition holds, so neither
   load may be done ahead of the test: main passes a null pointer for the arm not taken. */
static int deref(const int *p, const int *q) { return p ? *p : *q; }
/* With n equal to 0 the element p[n - 1] must not be read; main passes a null p in that case and
   expects -1. */
static int guarded(const int *p, int n) { return n > 0 ? p[n - 1] : -1; }
/* The division has to stay behind the test, because an integer division by zero traps on x86. */
static int divide(int a, int b) { return b ? a / b : 0; }
/* The store to t is complete before either arm reads it, so an argument of 3 gives 7 and 0 gives
   0. A result of -1 or 3 would mean an arm saw the initial value. */
static int assigned(int a) { int t = -1; return (t = a) ? t + 4 : t; }

/* Raises each element to lo first and then lowers it to hi. For main's v with limits -4 and 10 the
   terms are 5, -3, 10, 7, 0, 10 and -4, which sum to 25. */
static int clampsum(const int *v, int n, int lo, int hi)
{
    int i, s = 0;
    for (i = 0; i < n; ++i) {
        int x = v[i] < lo ? lo : v[i];
        x = x > hi ? hi : x;
        s += x;
    }
    return s;
}

static double dclampsum(const double *v, int n, double lo, double hi)
{
    int i;
    double s = 0;
    for (i = 0; i < n; ++i) {
        /* The lower limit is applied before the upper one is tested, so the second select reads
           the result of the first. With limits -1 and 5 the terms are 0.5, -1, 5 and 3.25, giving
           7.75. */
        double x = v[i] < lo ? lo : v[i];
        s += x > hi ? hi : x;
    }
    return s;
}

int main(void)
{
    static const char *const names[] = {"<", ">", "<=", ">=", "==", "!=", "!<", "!==", "<k", ">=k", "!=k", "==k"};
    /* Entries pair with names by index, and the loop bound comes from this table, so both must
       change together and in the same order. */
    static const IntRelation relations[] = {lt, gt, le, ge, eq, ne, notlt, noteq, ltk, gek, nek, eqk};
    static const char *const fnames[] = {"<", ">", "<=", ">=", "==", "!=", "!<", "!>", "!==", "!!="};
    static const FloatRelation frelations[] = {flt, fgt, fle, fge, feq, fne, fnotlt, fnotgt, fnoteq, fnotne};
    /* The volatile reads keep the division at run time, where 0.0 / 0.0 produces the NaN. */
    volatile double zero = 0.0;
    double nan = zero / zero;
    /* The first four pairs are less, greater, equal, and zeros of opposite sign, which compare
       equal. The last three are overwritten below so that NaN stands on the right, on the left and
       on both sides. */
    double values[][2] = {{1, 2}, {2, 1}, {3, 3}, {0, -0.0}, {1, 0}, {0, 1}, {0, 0}};
    int i, k;
    int v[] = {5, -3, 12, 7, 0, 20, -8};
    double dv[] = {0.5, -2.0, 9.0, 3.25};
    int one = 1;
    values[4][1] = nan;
    values[5][0] = nan;
    values[6][0] = nan;
    values[6][1] = nan;
    for (i = 0; i < (int)(sizeof relations / sizeof *relations); ++i) {
        printf("%-4s", names[i]);
        for (k = 0; k < (int)(sizeof values / sizeof *values); ++k)
            printf(" %d", relations[i](values[k][0], values[k][1], 10, 20));
        printf("\n");
    }
    for (i = 0; i < (int)(sizeof frelations / sizeof *frelations); ++i) {
        printf("f%-4s", fnames[i]);
        for (k = 0; k < (int)(sizeof values / sizeof *values); ++k)
            printf(" %g", frelations[i](values[k][0], values[k][1], 1.5, -2.5));
        printf("\n");
    }
    /* The lowest int is written as a subtraction because 2147483648 does not fit in an int.
       Comparing it with the highest one fails if the order is taken from the sign of an
       overflowing difference. */
    printf("%d %d %d %d\n", imin(3, -4), imin(-4, 3), imax(3, -4), imax(-2147483647 - 1, 2147483647));
    /* 0xFFFFFFFF is the largest unsigned value but -1 as a signed one, so a signed comparison
       would swap the first two results. */
    printf("%u %u %u\n", umin(3, 0xFFFFFFFFu), umax(3, 0xFFFFFFFFu), umax(7, 7));
    printf("%lld %lld %lld %lld\n", lmax(1LL << 40, -5, 1), lmax(1LL << 40, -5, 0), lpick(3), lpick(1));
    /* The last expression is 1 only if dmax(1, nan) returns its second operand, since NaN alone
       differs from itself. */
    printf("%g %g %d %d\n", dmin(1.5, -2), dmax(1.5, -2), dmin(nan, 1) == 1, dmax(1, nan) != dmax(1, nan));
    printf("%g %g\n", fmin1(2.5f, 2.5f), fmin1(3, -1));
    printf("%d %d %d %d\n", sel(0, 9), sel(2, 9), sel7(0, 9), sel7(1, 9));
    printf("%d %d %d %d %d\n", dsel(0, 9), dsel(-0.0, 9), dsel(0.25, 9), dsel(nan, 9), ndsel(nan, 9));
    printf("%d %d\n", ndsel(0, 9), ndsel(1, 9));
    printf("%g %g %g\n", dsel2(0, 9), dsel2(nan, 9), dsel2(2, 9));
    /* The -1 passed to usel converts to the largest unsigned value, so c >= 3u holds and the
       result is 1. */
    printf("%g %g %g %g\n", isel(2, 1, 2), isel(3, 1, 2), isel(-5, 1, 2), usel(-1, 1, 2));
    printf("%g %g %g %g\n", usel(2, 1, 2), esel(3, 1, 2), esel(4, 1, 2), andsel(1, 1, 1, 2) + andsel(1, 0, 1, 2));
    printf("%d %d %d %d\n", csel(1, 'a', -3), csel(0, 'a', -3), cmix(1, -3, 250), cmix(0, -3, 250));
    printf("%d %d\n", deref(&one, 0), deref(0, &v[2]));
    printf("%d %d %d %d\n", guarded(v, 3), guarded(0, 0), divide(7, 2), divide(7, 0));
    printf("%d %d\n", assigned(3), assigned(0));
    printf("%d %d\n", clampsum(v, 7, -4, 10), clampsum(v, 7, 0, 6));
    printf("%g\n", dclampsum(dv, 4, -1.0, 5.0));
    return 0;
}
