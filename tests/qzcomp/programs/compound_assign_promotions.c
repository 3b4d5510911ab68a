/* Compound assignments compute in the promoted types of their operands: a
   char, a short and a bit-field narrower than int are ints there, whatever
   their signedness. The value of an assignment to a bit-field is what the
   field holds afterwards. */
int printf(const char *, ...);

struct F {
    unsigned u : 20;
    char c : 7;
    unsigned char small : 7;
    long long w : 40;
};

signed char minus4 = -4;
unsigned four = 4;
float half = 2.5f;
int ix = 1;

static struct F field(void)
{
    struct F f;
    f.u = 1010;
    f.c = -10;
    f.small = 10;
    f.w = 3;
    return f;
}

int main(void)
{
    unsigned short us = 1010;
    unsigned char uc = 100;
    static struct F s;
    struct F a[2], f = field();
    unsigned char t1, t2;
    long long t3;
    us /= minus4;
    uc %= minus4;
    f.u /= minus4;
    f.c /= four;
    t1 = (s.small = -4);
    t2 = (a[ix].small = -4);
    t3 = (f.w = half);
    printf("%u %u %u %d %u %u %lld %lld\n", us, uc, f.u, f.c, t1, t2, t3, (long long)f.w);
    return 0;
}
