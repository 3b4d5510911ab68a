/* Loops whose count is known only at run time, unrolled into a loop of
   block passes before the loop that runs what is left: counts below,
   at and above the factor and its multiples, starts and bounds both
   variables, inclusive and downward tests, a loop tested at its end,
   bounds so near the type's end that the count's condition fails, and
   stores through the induction, each under several unroll counts and
   with the block loop guarded or entered at its test. */
int printf(const char *, ...);

static int a[600];
static volatile int knob[8];

#define KERNELS(P)                                                                                   \
    static int P##upto(int n) { unsigned s = 0; int i; for (i = 0; i < n; i++) s = s * 3 + a[i]; return s + i; } \
    static int P##span(int m, int n) { unsigned s = 0; int i; for (i = m; i < n; i++) s += a[i] * (i & 3); return s; } \
    static int P##incl(int n) { unsigned s = 0; int i; for (i = 1; i <= n; i += 3) s = s * 5 - a[i]; return s + i; } \
    static int P##down(int m, int n) { unsigned s = 0; int i; for (i = n; i > m; i -= 2) s = s * 7 + a[i]; return s + i; } \
    static int P##dowhile(int m, int n) { unsigned s = 0; int i = m; do { s = s * 3 + a[i]; i++; } while (i < n); return s + i; } \
    static unsigned P##nearmax(unsigned from, unsigned to) { unsigned s = 0, u; for (u = from; u < to; u += 5) s = s * 3 + (u & 15); return s + u; } \
    static int P##intmax(int from) { unsigned s = 0; int i; for (i = from; i < 2147483647; i++) s = s * 3 + (i & 7); return s + (i & 255); } \
    static int P##stores(int n) { int i; for (i = 0; i < n; i++) a[i + 400] = a[i] * 2 + i; return a[400] + a[400 + n / 2] + a[399 + n]; } \
    static void P##run(const char *name)                                                             \
    {                                                                                                \
        int k;                                                                                       \
        for (k = 0; k < 8; k++) {                                                                    \
            int n = knob[k];                                                                         \
            printf("%s %d: %d %d %d %d %d %d %u %u %d %d\n", name, n, P##upto(n), P##span(n / 3, n),    \
                   P##incl(n), P##down(n / 4, n), P##dowhile(n / 2, n), P##dowhile(n, n / 2),       \
                   P##nearmax(4294967270u - n % 5, 4294967290u),   \
                   P##nearmax(4294967274u + (n & 1), 4294967294u), P##intmax(2147483647 - n), P##stores(n + 1)); \
        }                                                                                            \
    }

KERNELS(d_)
#pragma opt_unroll_count 2
KERNELS(u2_)
#pragma opt_unroll_count 127
KERNELS(u127_)
#pragma opt_unroll_count 8
KERNELS(u8_)
#pragma opt_addgotounrolledlooptest on
KERNELS(goto_)
#pragma opt_unroll_count 3
KERNELS(goto3_)
#pragma opt_unroll_count 8
#pragma opt_addgotounrolledlooptest reset
#pragma optimize_for_size on
KERNELS(small_)
#pragma optimize_for_size reset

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
    u127_run("count 127");
    u8_run("count 8");
    goto_run("entered at the test");
    goto3_run("entered at the test, count 3");
    small_run("for size");
    return 0;
}
