/* Loops tested by their induction's own increment or decrement, started
   from a value known only at run time: while (i--), while (--i),
   while (i++) and their unsigned and do-while forms, counts of 0, 1 and
   more, unsigned ones run through the wrap, loops with a body to unroll
   and empty ones whose variable ends past the test; each with the
   default unroll count and with counts 2 and 8. */
int printf(const char *, ...);

static int a[600];
static int b[600];
static volatile int knob[8];

#define KERNELS(P)                                                                                    \
    static int P##down(int n) { unsigned s = 0; int i = n; while (i--) s = s * 3 + a[i]; return s + i; } \
    static int P##pre(int n) { unsigned s = 0; int i = n; while (--i) s = s * 5 + a[i]; return s + i; } \
    static int P##up(int n) { unsigned s = 0; int i = n; while (i++) s = s * 7 + a[-i + 1]; return s + i; } \
    static unsigned P##udown(unsigned n) { unsigned s = 0, u = n; while (u--) s = s * 3 + (u & 15); return s + u; } \
    static unsigned P##upre(unsigned n) { unsigned s = 0, u = n; while (--u) s = s * 3 + (u & 7); return s + u; } \
    static unsigned P##uup(unsigned n) { unsigned s = 0, u = n; while (u++) s = s * 3 + (u & 31); return s + u; } \
    static int P##dodown(int n) { unsigned s = 0; int i = n; do s = s * 11 + a[i]; while (i--); return s + i; } \
    static unsigned P##doupre(unsigned n) { unsigned s = 0, u = n; do s = s * 3 + (u & 7); while (--u); return s + u; } \
    static int P##fill(int n) { int i = n, t = 0; while (i--) b[i] = i * 2 + 1; while (n--) t += b[n]; return t + n; } \
    static int P##drain(int n) { while (n--) ; return n; }                                           \
    static unsigned P##udrain(unsigned n) { while (--n) ; return n; }                                 \
    static void P##run(const char *name)                                                              \
    {                                                                                                 \
        int k;                                                                                        \
        for (k = 0; k < 8; k++) {                                                                     \
            int n = knob[k];                                                                          \
            printf("%s %d: %d %d %d %u %u %u %u\n", name, n, P##down(n), P##pre(n + 1), P##up(-n),     \
                   P##udown(n), P##upre(n + 1), P##uup(4294967290u + n % 6), P##uup(n == 0 ? 0 : 4294967296u - n)); \
            printf("  %d %u %d %d %u\n", P##dodown(n), P##doupre(n + 1), P##fill(n), P##drain(n),      \
                   P##udrain(n + 1));                                                                 \
        }                                                                                             \
    }

KERNELS(d_)
#pragma opt_unroll_count 2
KERNELS(u2_)
#pragma opt_unroll_count 8
KERNELS(u8_)

int main(void)
{
    static const int counts[8] = {0, 1, 2, 7, 8, 9, 16, 131};
    int i;
    for (i = 0; i < 600; i++)
        a[i] = (i * 37) % 101 - 50;
    for (i = 0; i < 8; i++)
        knob[i] = counts[i];
    d_run("default");
    u2_run("count 2");
    u8_run("count 8");
    return 0;
}
