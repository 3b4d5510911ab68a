/* Floating compound assignments to register variables: each floating target
   type with each operator and operands of each floating type and of integers,
   integer register targets (also 64-bit and narrow ones) of floating operands,
   64-bit integers in memory and bit-fields of 32 and 64 bits with floating
   operands, and conversions between register long longs and floating values. */
int printf(const char *, ...);

#define OPS(T, v, x)                                                                                     \
    {                                                                                                    \
        register T a = v, b = v, c = v, d = v, e = v;                                                      \
        a += x; b -= x; c *= x; d /= x;                                                                  \
        printf("%s %s: %d %d %d %d %d\n", #T, #x, (int)(a * 1000), (int)(b * 1000), (int)(c * 1000),   \
               (int)(d * 1000), (int)((e += x) * 1000));                                                 \
    }
#define ALL(T, v)                                                                                        \
    OPS(T, v, fx) OPS(T, v, dx) OPS(T, v, lx) OPS(T, v, ix) OPS(T, v, ux) OPS(T, v, llx) OPS(T, v, cx)

struct bits { int a : 5; unsigned b : 7; long long c : 40; unsigned long long d : 33; };

int main(void)
{
    float fx = 1.25f;
    double dx = 2.5;
    long double lx = 0.75;
    int ix = -3;
    unsigned ux = 4;
    long long llx = 6;
    char cx = 2;
    struct bits s = { 3, 5, -11, 7 };
    long long m = 5;
    unsigned long long um = 9;

    ALL(float, 10.5f)
    ALL(double, -7.25)
    ALL(long double, 3.5)
    ALL(int, 17)
    ALL(unsigned, 40)
    ALL(short, -9)
    ALL(unsigned char, 200)
    ALL(long long, -1000)
    ALL(unsigned long long, 3000000000u)

    m += dx; m *= fx; m -= lx; m /= 0.5;
    um += fx; um *= 3.0; um /= lx;
    s.a += 1.5; s.b *= 2.5; s.c += 3.5; s.d -= dx; s.c *= fx;
    printf("%d %d | %d %d %d %d\n", (int)m, (int)um, s.a, s.b, (int)s.c, (int)s.d);
    {
        register long long r = -123456789012LL;
        register unsigned long long u = 18000000000000000000ULL;
        register double rd = r;
        register long double rl = u;
        float f = u;
        r = rd * 2;
        u = rl / 4;
        printf("%d %d %d %d %d\n", (int)(rd / 1000), (int)(rl / 1e15), (int)(f / 1e15), (int)(r / 1000),
               (int)(u / 1000000000000LL));
    }
    return 0;
}
