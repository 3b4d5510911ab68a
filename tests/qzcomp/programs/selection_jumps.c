/* Chains of tests of one value against constants in the conditions of if,
   while and for statements, which reach the optimizer as runs of conditional
   jumps: every value in and around each window, the negated forms, loops, a
   goto into the middle of a chain, and chains that must stay as they are. */
int printf(const char *, ...);

static int counter;
static int bump(int x) { counter++; return x; }

static int or_if(int x) { if (x == 1 || x == 7 || x == 12 || x == 19 || x == 23 || x == 30) return 1; return 0; }
static int or_else(int x) { if (x == 1 || x == 7 || x == 12 || x == 19) return 1; else return 2; }
static int and_if(int x) { if (x != 2 && x != 3 && x != 11 && x != 17 && x != 29) return 1; return 0; }
static int not_or(int x) { if (!(x == 4 || x == 6 || x == 9 || x == 13)) return 1; return 0; }
static int wide64(int x) { if (x == 1 || x == 7 || x == 12 || x == 19 || x == 23 || x == 30 || x == 41 || x == 56) return 1; return 0; }
#pragma opt_collapselogicalselectionintobittest_uselonglong off
static int wide32(int x) { if (x == 1 || x == 7 || x == 12 || x == 19 || x == 23 || x == 30 || x == 41 || x == 56) return 1; return 0; }
#pragma opt_collapselogicalselectionintobittest_uselonglong reset
static int windows(int x) { if (x == 0 || x == 2 || x == 5 || x == 100 || x == 300 || x == 302 || x == 305) return 1; return 0; }
static int gapless(int x) { if (x == 5 || x == 6 || x == 7 || x == 8 || x == 9) return 1; return 0; }
static int negatives(int x) { if (x == -1 || x == -3 || x == 2 || x == 20 || x == -7) return 1; return 0; }
static int top(unsigned x) { if (x == 0xffffffffu || x == 0xfffffffdu || x == 0xfffffff0u || x == 1u || x == 3u) return 1; return 0; }
static int chars(char c) { if (c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u') return 1; return 0; }
static int shorts(short c) { if (c == -32768 || c == 32767 || c == 0 || c == 1 || c == 5) return 1; return 0; }
static int longs(long long x) { if (x == 1 || x == 3 || x == 5 || x == 9 || x == 0x100000003ll) return 1; return 0; }
static int loads(int *p) { if (!*p || *p == 2 || *p == 4 || *p == 6) return 1; return 0; }
static int zero_tests(int *p) { if (*p && *p != 2 && *p != 4 && *p != 6) return 1; return 0; }
static int mixed(int x, int y) { if (x == 3 || y == 4 || x == 5 || x == 7 || x == 9) return 1; return 0; }
static int calls(int x) { if (bump(x) == 1 || bump(x) == 3 || bump(x) == 5) return 1; return 0; }
static int assigns(int x) { int y = 0; if ((y = x) == 1 || (y = x + 1) == 3 || y == 5 || y == 7) return y; return -y; }
static int vol(int x)
{
    volatile int v = x;
    if (v == 1 || v == 3 || v == 5 || v == 8)
        return 1;
    return 0;
}

/* Hand-written jumps form a chain too; a goto into its middle skips the
   tests before the label. */
static int entered(int x, int skip)
{
    if (skip)
        goto middle;
    if (x == 1)
        goto hit;
    if (x == 3)
        goto hit;
middle:
    if (x == 5)
        goto hit;
    if (x == 9)
        goto hit;
    if (x == 11)
        goto hit;
    if (x == 14)
        goto hit;
    return 0;
hit:
    return 1;
}

/* Loops: a while condition jumps back while the value is one of a set, a for
   condition leaves when it is not. */
static int while_in(const int *p)
{
    int n = 0;
    while (*p == 1 || *p == 4 || *p == 6 || *p == 10)
        n++, p++;
    return n;
}
static int for_out(const int *p)
{
    int n;
    for (n = 0; p[n] != 0 && p[n] != 3 && p[n] != 8 && p[n] != 20; n++)
        ;
    return n;
}
static int do_in(const int *p)
{
    int n = 0;
    do
        n++;
    while (p[n] == 2 || p[n] == 5 || p[n] == 7);
    return n;
}

static int all(int x, int *p)
{
    return or_if(x) | or_else(x) << 1 | and_if(x) << 3 | not_or(x) << 4 | wide64(x) << 5 | wide32(x) << 6 |
           windows(x) << 7 | gapless(x) << 8 | negatives(x) << 9 | top((unsigned)x) << 10 | chars((char)x) << 11 |
           shorts((short)x) << 12 | loads(p) << 13 | zero_tests(p) << 14 | mixed(x, x - 3) << 15 |
           vol(x) << 16 | entered(x, 0) << 17 | entered(x, 1) << 19;
}

int main(void)
{
    static const int wide[] = {-32768, 32767, 32766, -32767, 65535, 65536, 0x7fffffff, (int)0x80000000,
                               256 + 'a', -256 + 'u', (int)0xfffffffd, (int)0xfffffff0, 299, 306, 99, 101};
    static const long long edges[] = {1, 3, 5, 9, 0x100000003ll, 0x100000001ll, 0x100000005ll, -1, 2, 4};
    static const int runs[] = {1, 4, 6, 10, 7, 1, 0, 2, 5, 7, 9, 3, 8, 20, 4};
    int x, k;
    for (x = -40; x < 80; x++) {
        int cell = x;
        printf("%d %x %d\n", x, all(x, &cell), assigns(x));
    }
    for (k = 0; k < (int)(sizeof wide / sizeof wide[0]); k++)
        printf("w %d %x\n", wide[k], all(wide[k], (int *)&wide[k]));
    for (k = 0; k < (int)(sizeof edges / sizeof edges[0]); k++)
        printf("e %d %d\n", k, longs(edges[k]));
    for (k = 0; k < 14; k++)
        printf("r %d %d %d %d\n", k, while_in(runs + k), for_out(runs + k), do_in(runs + k));
    counter = 0;
    printf("calls %d %d %d %d\n", calls(3), calls(4), calls(1), counter);
    return 0;
}
