/* Chains of tests of one value against constants, which the optimizer turns
   into range checks and mask tests: every value in and around each window,
   the type limits, and chains that must stay as they are. */
int printf(const char *, ...);

static int counter;
/* Returns x unchanged, so only counter shows how many times a chain evaluated its operand. */
static int bump(int x) { counter++; return x; }

static int odd_small(int x) { return x == 1 || x == 3 || x == 5; }
static int pair(int x) { return x == 1 || x == 2; }
static int run(int x) { return x == 4 || x == 5 || x == 6 || x == 7; }
static int not_odd_small(int x) { return x != 1 && x != 3 && x != 5; }
/* The window 0 to 42 spans 43 values, too many for a 32-bit mask but not for a 64-bit one. */
static int two_runs(int x) { return x == 0 || x == 1 || x == 2 || x == 40 || x == 41 || x == 42; }
static int not_two_runs(int x) { return x != 0 && x != 1 && x != 2 && x != 40 && x != 41 && x != 42; }
/* 0 to 63 fills a 64-bit mask exactly, with matches at both end bits. */
static int gaps64(unsigned x) { return x == 0 || x == 9 || x == 33 || x == 50 || x == 63; }
#pragma opt_collapselogicalselectionintobittest_uselonglong off
/* Same tests as two_runs, so bits 4 and 7 of all() must agree for every x. */
static int two_runs32(int x) { return x == 0 || x == 1 || x == 2 || x == 40 || x == 41 || x == 42; }
static int gaps32(unsigned x) { return x == 0 || x == 9 || x == 33 || x == 50 || x == 63; }
#pragma opt_collapselogicalselectionintobittest_uselonglong reset
/* The test of y splits the chain on x. */
static int cut(int x, int y) { return x == 3 || y == 4 || x == 5 || x == 7 || x == 9; }
static int negatives(int x) { return x == -1 || x == -3 || x == 2 || x == 20; }
static int repeated(int x) { return x == 2 || x == 2 || x == 2; }
/* Each test reached must call bump again: 3 takes two calls, 4 takes three and 1 takes one. */
static int calls(int x) { return bump(x) == 1 || bump(x) == 3 || bump(x) == 5; }
/* The last test reads y without assigning it, relying on the store made by the test before. */
static int assigns(int x) { int y; return (y = x) == 1 || (y = x) == 3 || (y = x) == 5 || y == 7; }
static int loads(int *p) { return !*p || *p == 2 || *p == 4 || *p == 6; }
static int not_loads(int *p) { return *p && *p != 2 && *p != 4 && *p != 6; }
static int vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }
static int shorts(short c) { return c == -32768 || c == 32767 || c == 0 || c == 1 || c == 5; }
static int far_ends(long long x) { return x == 1 || x == (long long)(1ull << 63) || x == 3 || x == 5 || x == 7; }
/* The matches are close together only modulo 2^64: adding 1 maps them to 6, 0, 3 and 1. */
static int wraps(unsigned long long x) { return x == 5 || x == 0xffffffffffffffffull || x == 2 || x == 0; }
static int top(unsigned x) { return x == 0xffffffffu || x == 0xfffffffdu || x == 0xfffffff0u || x == 1u; }
static int in_if(int x) { if (x == 10 || x == 12 || x == 14 || x == 17) return 5; return 6; }

static int all(int x, int *p)
{
    /* Each predicate yields 0 or 1 and owns one bit, except in_if: its 5 or 6 needs bits 17 to 19,
       so assigns starts at 20. */
    return odd_small(x) | pair(x) << 1 | run(x) << 2 | not_odd_small(x) << 3 | two_runs(x) << 4 |
           not_two_runs(x) << 5 | gaps64((unsigned)x) << 6 | two_runs32(x) << 7 | gaps32((unsigned)x) << 8 |
           cut(x, x - 3) << 9 | negatives(x) << 10 | repeated(x) << 11 | loads(p) << 12 | not_loads(p) << 13 |
           vowel((char)x) << 14 | shorts((short)x) << 15 | top((unsigned)x) << 16 | in_if(x) << 17 |
           assigns(x) << 20;
}

int main(void)
{
    static const long long edges[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -2, (long long)(1ull << 63),
                                      (long long)((1ull << 63) + 1), (long long)((1ull << 63) - 1), 0xffffffffll,
                                      0x100000000ll, 0x100000005ll};
    /* Some values match only after narrowing: 65541 becomes 5 as a short, and 256 + 'a' becomes
       'a' as a char. */
    static const int wide[] = {-32768, 32767, 32766, -32767, 65535, 65536, 0x7fffffff, (int)0x80000000,
                               300, 65541, 256 + 'a', -256 + 'u', (int)0xfffffffd, (int)0xfffffff0, -16};
    int x, k;
    /* The sweep runs past both outermost small constants, -3 and 'u' (117). */
    for (x = -80; x < 120; x++) {
        int cell = x;
        printf("%d %x\n", x, all(x, &cell));
    }
    /* The cast drops const, which is fine because loads and not_loads only read through the
       pointer. */
    for (k = 0; k < (int)(sizeof wide / sizeof wide[0]); k++)
        printf("w %d %x\n", wide[k], all(wide[k], (int *)&wide[k]));
    for (k = 0; k < (int)(sizeof edges / sizeof edges[0]); k++)
        printf("e %d %d %d\n", k, far_ends(edges[k]), wraps((unsigned long long)edges[k]));
    counter = 0;
    printf("calls %d %d %d %d\n", calls(3), calls(4), calls(1), counter);
    return 0;
}
