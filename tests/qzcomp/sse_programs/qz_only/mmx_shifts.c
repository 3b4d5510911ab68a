/* 64-bit shifts and rotates of objects in memory for counts 0..70: with
   -inst mmx they go through the MMX registers and must give what the
   integer forms give. Built by qzcomp only (__rol, __ror). */
int printf(const char *, ...);
unsigned long long g = 0x8123456789ABCDEFULL;
long long sg = -0x123456789ABCDLL;
int main(void)
{
    volatile int n;
    unsigned long long h = 0, r = 0;
    int i;
    for (i = 0; i <= 70; ++i) {
        unsigned long long x = g, y = g;
        long long s = sg;
        n = i;
        x <<= n;
        y >>= n;
        s >>= n;
        h = h * 31 + (x ^ (y << 1) ^ (unsigned long long)s);
        r = r * 17 + __rol(g, n) + 3 * __ror(g, n);
        if (i % 10 == 3)
            printf("%d %llx %llx %llx %llx %llx\n", i, x, y, s, __rol(g, n), __ror(g, n));
    }
    {
        unsigned long long c = g;
        c <<= 5; c >>= 3;
        printf("%llx %llx %llx %llx %llx\n", h, r, c, __rol(g, 13), __ror(g, 77));
    }
    return 0;
}
