/* Loops stepped by a pointer through one array, their start and bound
   the same address some elements apart: up and down, by one element and
   by several, tested with <, <=, > and !=, tested at the end, bounds a
   step misses (the loop then runs to its other exit), no pass at all and
   empty loops; each with the default unroll count and with counts 2 and
   8. */
int printf(const char *, ...);

static int a[64];
static short h[64];
static volatile int knob[4];

#define KERNELS(P)                                                                                   \
    static unsigned P##up(void) { unsigned s = 0; int *p; for (p = a; p < a + 10; p++) s = s * 3 + *p; return s; } \
    static unsigned P##by3(void) { unsigned s = 0; int *p; for (p = a + 1; p <= a + 40; p += 3) s = s * 5 + *p; return s + (int)(p - a); } \
    static unsigned P##down(void) { unsigned s = 0; int *p; for (p = a + 30; p > a + 2; p--) s = s * 7 + *p; return s + (int)(p - a); } \
    static unsigned P##ne(void) { unsigned s = 0; int *p; for (p = a; p != a + 16; p += 2) s = s * 3 + *p; return s; } \
    static unsigned P##miss(void) { unsigned s = 0; int k = 0, *p; for (p = a; p != a + 15; p += 2) { s = s * 3 + (p < a + 64 ? *p : 1); if (++k > 20) break; } return s + k; } \
    static unsigned P##none(void) { unsigned s = 1; int *p; for (p = a + 12; p < a + 5; p++) s += *p; return s + (int)(p - a); } \
    static unsigned P##shorts(void) { unsigned s = 0; short *p; for (p = h + 60; p >= h + 3; p -= 4) s = s * 3 + *p; return s + (int)(p - h); } \
    static unsigned P##dowhile(void) { unsigned s = 0; int *p = a + 5; do s = s * 3 + *p++; while (p != a + 13); return s; } \
    static unsigned P##base(int *q) { unsigned s = 0; int *p; for (p = q; p < q + 9; p++) s = s * 3 + *p; return s; } \
    static int P##empty(void) { int *p; for (p = a; p < a + 20; p++) ; return (int)(p - a); }       \
    static void P##run(const char *name)                                                             \
    {                                                                                                \
        printf("%s: %u %u %u %u %u %u %u %u %u %u %d\n", name, P##up(), P##by3(), P##down(), P##ne(), \
               P##miss(), P##none(), P##shorts(), P##dowhile(), P##base(a + knob[0]), P##base(a + knob[1]), \
               P##empty());                                                                          \
    }

KERNELS(d_)
#pragma opt_unroll_count 2
KERNELS(u2_)
#pragma opt_unroll_count 8
KERNELS(u8_)

int main(void)
{
    int i;
    for (i = 0; i < 64; i++) {
        a[i] = (i * 37) % 101 - 50;
        h[i] = (short)(i * 11 - 300);
    }
    knob[0] = 0;
    knob[1] = 7;
    d_run("default");
    u2_run("count 2");
    u8_run("count 8");
    return 0;
}
