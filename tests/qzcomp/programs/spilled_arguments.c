/* Arguments that do not all fit in registers, so that some go back to
   memory: each then lives in its own incoming slot, which the function reads
   and writes. Arguments stepped in a loop and read after it (as bzip2's
   mainGtU steps its two positions), narrow ones widened on arrival, 64-bit
   ones whose halves spill apart, register-convention arguments stored at
   the start, a recursion whose frames each keep their own, and an argument
   whose address is taken beside spilled ones. */
int printf(const char *, ...);

static unsigned char text[64];

static int compare(unsigned i1, unsigned i2, const unsigned char *block, const unsigned short *weights, unsigned n,
                   int *budget, int k)
{
    unsigned c1, c2, s1, s2, w1, w2;
    do {
        c1 = block[i1];
        c2 = block[i2];
        w1 = weights[i1 % 16];
        w2 = weights[i2 % 16];
        s1 = block[(i1 + 1) % n];
        s2 = block[(i2 + 1) % n];
        if (c1 != c2)
            return (c1 > c2) + 2 * (int)(w1 > w2);
        if (s1 != s2)
            return 4 + (s1 > s2) + (int)(w1 + s1 - w2 - s2);
        i1 += 3;
        i2 += 3;
        if (i1 >= n)
            i1 -= n;
        if (i2 >= n)
            i2 -= n;
        k -= 2;
        (*budget)--;
    } while (k >= 0);
    return -(int)(i1 * 100 + i2);
}

static int narrow(char a, short b, unsigned char c, unsigned short d, signed char e, int f, int g, int h)
{
    int s = 0, i;
    for (i = 0; i < 5; ++i) {
        s += a * i + b - c + d * e + f - g * h;
        a += 3;
        b -= 700;
        d = (unsigned short)(d * 3 + 1);
        e = (signed char)(e - 50);
        f ^= s;
        g += f & 7;
        h = h * 5 + (s & 3);
    }
    return s + a + b + c + d + e + f + g + h;
}

static long long wide(long long a, long long b, long long c, int n, int m)
{
    long long s = 0;
    int i;
    for (i = 0; i < n; ++i) {
        s += a * (i + 1) - b + c * m;
        a += b >> 3;
        b ^= c + i;
        c = c * 3 - a;
        m += (int)(s & 1);
    }
    return s + a + b + c + m;
}

static int __fastcall fast(int a, int b, int c, int d, int e, int f, int g, int h)
{
    int i;
    for (i = 0; i < 4; ++i) {
        a += b * c;
        b -= d ^ e;
        c += f - g;
        d = d * h + a;
        e ^= b + c;
        f += e & 15;
        g -= a >> 2;
        h += d & 3;
    }
    return a + b + c + d + e + f + g + h;
}

static int __stdcall standard(int a, int b, int c, int d, int e, int f, int g, int h)
{
    return fast(h, g, f, e, d, c, b, a) + a * b - c * d + e * f - g * h;
}

static int depth(int n, int a, int b, int c, int d, int e, int f, int g)
{
    int r;
    if (n == 0)
        return a + b + c + d + e + f + g;
    a += n;
    b ^= a;
    c -= b;
    d += c * 3;
    e ^= d;
    f += e >> 1;
    g -= f;
    r = depth(n - 1, g, f, e, d, c, b, a);
    return r + a - b + c - d + e - f + g;
}

static void bump(int *p) { *p += 11; }

static int addressed(int a, int b, int c, int d, int e, int f, int g)
{
    int i, s = 0;
    for (i = 0; i < 3; ++i) {
        s += a * b + c - d + e * f - g;
        a += i;
        b ^= s;
        bump(&c);
        d -= c;
        e += d & 5;
        f ^= e;
        g += f >> 2;
    }
    return s + a + b + c + d + e + f + g;
}

int main(void)
{
    static const unsigned short weights[16] = {5, 3, 9, 1, 7, 2, 8, 4, 6, 0, 11, 13, 12, 10, 15, 14};
    int i, budget = 1000;
    for (i = 0; i < 64; ++i)
        text[i] = (unsigned char)(i % 7 == 3 ? 'a' : 'a' + (i * 13) % 3);
    for (i = 0; i < 6; ++i) {
        int r = compare((unsigned)i, (unsigned)(i + 7), text, weights, 64, &budget, 40 + i);
        printf("compare %d: %d", i, r);
        printf(" budget %d\n", budget);
    }
    for (i = 0; i < 64; ++i)
        text[i] = 'q';
    printf("compare equal: %d", compare(5, 9, text, weights, 64, &budget, 70));
    printf(" budget %d\n", budget);
    printf("narrow %d %d\n", narrow(-5, 30000, 200, 65000, -100, 7, -9, 11), narrow(100, -3, 1, 2, 3, 4, 5, 6));
    printf("wide %lld %lld\n", wide(123456789012LL, -98765432109LL, 77777LL, 6, 3), wide(-1, 1, -1, 3, -2));
    printf("fast %d standard %d\n", fast(1, 2, 3, 4, 5, 6, 7, 8), standard(9, -8, 7, -6, 5, -4, 3, -2));
    printf("depth %d %d\n", depth(6, 1, 2, 3, 4, 5, 6, 7), depth(0, 1, 2, 3, 4, 5, 6, 7));
    printf("addressed %d\n", addressed(3, 5, 7, 11, 13, 17, 19));
    return 0;
}
