/* Loops stopped by != whose start or bound is known only at run time:
   bounds met exactly, bounds a step pattern misses (the loop then runs
   to its other exit), unsigned inductions that meet their bound only
   after wrapping, downward steps and loops tested at their end, each
   with the default unroll count and with counts 2 and 8; empty loops
   that end on their bound from any start. */
int printf(const char *, ...);

static int a[700];
static volatile int knob[8];

#define KERNELS(P)                                                                                   \
    static int P##upto(int n) { unsigned s = 0; int i; for (i = 0; i != n; i++) s = s * 3 + a[i]; return s + i; } \
    static int P##by4(int m, int n) { unsigned s = 0; int i; for (i = m; i != n; i += 4) { s = s * 5 + a[i & 511]; if (i > 600) break; } return s + i; } \
    static int P##down(int m, int n) { unsigned s = 0; int i; for (i = n; i != m; i -= 3) { s = s * 7 + a[i & 511]; if (i < -600) break; } return s + i; } \
    static unsigned P##uwrap(unsigned from, unsigned to) { unsigned s = 0, u, k = 0; for (u = from; u != to; u++) { s = s * 3 + (u & 15); if (++k > 300) break; } return s + u; } \
    static unsigned P##ustep(unsigned from, unsigned to) { unsigned s = 0, u, k = 0; for (u = from; u != to; u += 8) { s = s * 3 + (u & 31); if (++k > 300) break; } return s + u; } \
    static int P##dowhile(int m, int n) { unsigned s = 0; int i = m; do { s = s * 3 + a[i & 511]; i += 2; } while (i != n && i < 650); return s + i; } \
    static unsigned P##meet(unsigned u, unsigned n) { while (u != n) u++; return u * 3; } \
    static unsigned P##drain(unsigned u) { while (u--) ; return u; }                             \
    static unsigned P##countdown(unsigned char c) { while (c-- != 3) ; return c; }                 \
    static void P##run(const char *name)                                                             \
    {                                                                                                \
        int k;                                                                                       \
        for (k = 0; k < 8; k++) {                                                                    \
            int n = knob[k];                                                                         \
            printf("%s %d: %d %d %d %d %d %u %u %u %u %d\n", name, n, P##upto(n), P##by4(n % 4, n),  \
                   P##by4(1, n), P##down(n % 3, n), P##down(n / 2, n), P##uwrap(4294967290u + n % 3, n % 7), \
                   P##uwrap(n, n / 2), P##ustep(4294967280u + (n & 7), n & 24), P##ustep(n, 8 * n + 16), \
                   P##dowhile(n % 2, n + 6));                                                          \
            printf("  %u %u %u %u %u\n", P##meet(4294967290u + n % 4, n % 5), P##meet(n, 2 * n),     \
                   P##drain(n), P##countdown(n), P##countdown(250 + n % 6));                          \
        }                                                                                            \
    }

KERNELS(d_)
#pragma opt_unroll_count 2
KERNELS(u2_)
#pragma opt_unroll_count 8
KERNELS(u8_)

int main(void)
{
    static const int counts[8] = {0, 1, 2, 7, 8, 9, 16, 132};
    int i;
    for (i = 0; i < 700; i++)
        a[i] = (i * 37) % 101 - 50;
    for (i = 0; i < 8; i++)
        knob[i] = counts[i];
    d_run("default");
    u2_run("count 2");
    u8_run("count 8");
    return 0;
}
