/* Conversions between 64-bit integers and doubles where the integer is a
   computed value (a shift, a product, a call's result) or the integer a
   conversion makes is used at once, not stored: a random-number generator
   scales its bits this way, and an interpreter its numbers. */
int printf(const char *, ...);
typedef unsigned long long u64;
typedef long long i64;
static u64 ubits(u64 x) { return x; }
static double half(void) { return 0.5; }
int main(void)
{
    u64 r = 0xfedcba9876543210ULL;
    i64 s = -1234567890123LL;
    double d = -98765.75, big = 1.8e19;
    i64 back;
    u64 uback;
    printf("%.1f\n", (double)(r >> 11));
    printf("%.17g\n", (double)(r >> 11) * (0.5 / ((u64)1 << 52)));
    printf("%.1f %.1f\n", (double)(s * 3), (double)(s + 1) / 2);
    printf("%.1f\n", (double)ubits(r));
    printf("%.1f\n", (double)(r | 1));
    back = (i64)d + 1;
    uback = (u64)big / 2;
    printf("%d %d\n", (int)(back >> 32), (int)back);
    printf("%u %u\n", (unsigned)(uback >> 32), (unsigned)uback);
    printf("%d\n", (int)((i64)(d * 2) >> 1));
    printf("%u\n", (unsigned)((u64)(big * half()) >> 40));
    printf("%d\n", (i64)d == -98765LL);
    return 0;
}
