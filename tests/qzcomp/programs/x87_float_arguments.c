/* `float` locals, floating arguments and ten-byte locals kept on the x87
   stack while optimizing. A `float` variable must round every value it is
   given to single precision, as a store to memory does: accumulations whose
   double-precision sums differ from the single-precision ones, compound
   assignments from double and integer values, increments, conditional
   values and arguments changed in loops. Arguments are read from their
   slots and changed in place; values live across calls inside and outside
   loops; every call finds the x87 stack empty (a probe counts the empty
   registers in the tag word).
   clang-flags: -fasm-blocks */
#pragma ten_byte_long_double on
int printf(const char *, ...);

static int busy;

static void x87_probe(void)
{
    unsigned short env[14];
    int empty = 0, k;
    __asm {
        fnstenv env
        fldenv env
    }
    for (k = 0; k < 8; ++k)
        empty += ((env[4] >> (2 * k)) & 3) == 3;
    busy += empty != 8;
}

/* The bits of a float, read from a global so that no local's address is
   taken. */
static float shown;
static unsigned bits(float f)
{
    shown = f;
    return *(unsigned *)&shown;
}

static float tenth_sum(int n)
{
    float s = 0;
    int i;
    for (i = 0; i < n; ++i)
        s += 0.1f;
    return s;
}

static float mixed(int n, double d)
{
    float f = 1, g = 3;
    int i;
    for (i = 0; i < n; ++i) {
        f *= d;          /* a double product rounded to single */
        g = g / 7 + f;   /* single operands, rounded quotient and sum */
        f += i;          /* an integer added */
        if (f > g)
            g = f > 100 ? f / 3 : g * 1.0000001;
        ++g;
    }
    return f + g;
}

static float from_integers(int n)
{
    float f = 0, big;
    unsigned u = 4294967295u;
    long long ll = 9007199254740993LL;
    int k;
    big = 16777217;          /* rounds to 16777216 */
    for (k = 0; k < n; ++k) {
        f += big;
        big = u;             /* rounds to 2^32 */
        f -= big;
        big = ll;            /* rounds to 2^53 */
        f += big / 1e9;
        big = k * 1000003;
    }
    return f;
}

/* Arguments changed in a loop and read after it. */
static float scalef(float x, float y, int n)
{
    int i;
    for (i = 0; i < n; ++i) {
        x = x * y + 1;
        x /= 3;
    }
    return x + y;
}

static double scaled(double x, double y, int n)
{
    int i;
    for (i = 0; i < n; ++i)
        x = x * y + 0.25;
    return x - y;
}

static double twice(double x) { return x * 2; }

/* Arguments and locals across calls: one call outside the loop, one inside. */
static double across(double a, float b, int n)
{
    double s = twice(a);
    float t = b;
    int i;
    x87_probe();
    for (i = 0; i < n; ++i) {
        s += a * i;
        t = t * 0.5f + b;
        if (i == 2)
            x87_probe();
    }
    return s + t + twice(b);
}

static double depth(double x, int n)
{
    double here = x * 0.5;
    if (n > 0)
        here += depth(x + 1, n - 1);
    x87_probe();
    return here + x;
}

/* Values the ten-byte format holds exactly. */
static double ten_byte(int n)
{
    long double a = 0.5, b = 1;
    int i;
    for (i = 0; i < n; ++i) {
        a += b;
        b *= 2;
        if (a > 1e6)
            a -= 1e6;
    }
    return (double)(a + b);
}

/* More floating variables than the stack keeps, float and double mixed,
   compared with each other. */
static int many(int n)
{
    float p = 1.5f, q = -2.25f, r = 0.1f;
    double u = 0.3, v = 1e-3;
    int i, c = 0;
    for (i = 0; i < n; ++i) {
        p = p * r + q * 0.3f;
        q = q < p ? p - 1 : q + r;
        r = (float)(r * 0.5 + v * u);
        u = u * 0.9 + p;
        v = v * 0.5 + q * 0.01;
        c += p < q;
        c += r == (float)(r * 1.0);
    }
    printf("%08x %08x %08x %.6f %.6f\n", bits(p), bits(q), bits(r), u, v);
    return c;
}

int main(void)
{
    printf("%08x %08x\n", bits(tenth_sum(10)), bits(tenth_sum(1000)));
    printf("%08x %08x\n", bits(mixed(5, 1.1)), bits(mixed(20, 0.3)));
    printf("%08x\n", bits(from_integers(4)));
    printf("%08x %.6f\n", bits(scalef(2.5f, 1.3f, 7)), scaled(2.5, 0.7, 9));
    printf("%.6f %.6f\n", across(1.25, 0.75f, 5), depth(1.5, 4));
    printf("%.1f %.1f\n", ten_byte(10), ten_byte(30));
    printf("%d\n", many(12));
    printf("calls with x87 values on the stack: %d\n", busy);
    return 0;
}
