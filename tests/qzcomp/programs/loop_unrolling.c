/* Counted loops the unroller copies: counts that the factor divides and
   that leave passes over, counts unrolled completely, a factor search,
   bottom- and top-entered loops, != tests, passes left over copied or
   run by the loop behind a block loop, a wrapping narrow induction
   whose count must not be believed, volatile elements (whose copies
   keep the first copy's address and add a displacement), and loops
   that must stay (calls,
   branches, a count that is no constant), each under several unroll
   counts. */
int printf(const char *, ...);

static int a[400];
static volatile int sink;
static volatile int va[400];

static int twice(int x) { return x * 2; }

#define KERNELS(P)                                                                  \
    static int P##c100(void) { int s = 0, i; for (i = 0; i < 100; i++) s += a[i] * 3 - i; return s; } \
    static int P##c8(void) { int s = 0, i; for (i = 0; i < 8; i++) s = s * 5 + a[i]; return s; }      \
    static int P##c5(void) { int s = 0, i; for (i = 3; i <= 7; i++) s = s * 7 + a[i]; return s + i; } \
    static int P##c45(void) { int s = 0, i; for (i = 0; i < 45; i++) s ^= a[i] << (i & 7); return s; } \
    static int P##down(void) { int s = 0, i; for (i = 300; i > 0; i -= 3) s = s * 3 + a[i]; return s + i; } \
    static int P##ne(void) { int s = 0, i; for (i = 0; i != 130; i += 1) s += a[i] - s / 4; return s; } \
    static int P##ne_var(int n) { int s = 0, i; for (i = 0; i != n; i++) s += a[i]; return s; }      \
    static int P##wrap(void) { int n = 0; unsigned char i; for (i = 250; i < 254; i += 3) n++; return n; } \
    static int P##dowhile(void) { int s = 0, i = 0; do { s = s * 3 + a[i]; i++; } while (i < 23); return s + i; } \
    static int P##calls(void) { int s = 0, i; for (i = 0; i < 50; i++) s += twice(a[i]); return s; } \
    static int P##flow(void) { int s = 0, i; for (i = 0; i < 50; i++) if (a[i] & 1) s += i; return s; } \
    static int P##nest(void) { int s = 0, i, j; for (i = 0; i < 12; i++) for (j = 0; j < 11; j++) s += a[i * 11 + j] * j; return s; } \
    static int P##stores(void) { int i; for (i = 0; i < 37; i++) a[i + 200] = a[i] + i; return a[236] + a[200]; } \
    static int P##bound(int n) { int s = 0, i; for (i = 0; i < n; i++) s += a[i]; return s; }         \
    static int P##vol(void) { int s = 0, i; for (i = 1; i < 91; i += 2) { va[i + 1] = s; s += va[i] * 2 - i; } return s; } \
    static int P##volp(volatile int *p) { int s = 0, i; for (i = 99; i >= 0; i--) s = s * 3 + p[i]; return s + i; } \
    static void P##run(const char *name)                                            \
    {                                                                               \
        printf("%s: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", name, P##c100(), P##c8(), P##c5(), \
               P##c45(), P##down(), P##ne(), P##ne_var(77), P##wrap(), P##dowhile(), P##calls(), P##flow(), \
               P##nest(), P##stores(), P##bound(99), P##vol(), P##volp(va + 3));  \
    }

KERNELS(d_)
#pragma opt_unroll_count 2
KERNELS(u2_)
#pragma opt_unroll_count 127
KERNELS(u127_)
#pragma opt_unroll_count 8
#pragma opt_findoptimalunrollfactor off
KERNELS(nosearch_)
#pragma opt_findoptimalunrollfactor reset
#pragma opt_unrollpostloop off
KERNELS(rem_)
#pragma opt_unroll_count 3
KERNELS(rem3_)
#pragma opt_unroll_count 8
#pragma opt_unrollpostloop reset
#pragma optimize_for_size on
KERNELS(small_)
#pragma optimize_for_size reset

int main(void)
{
    int i;
    for (i = 0; i < 400; i++)
        a[i] = va[i] = (i * 37) % 101 - 50;
    d_run("default");
    u2_run("count 2");
    u127_run("count 127");
    nosearch_run("no search");
    rem_run("remainder loop");
    rem3_run("remainder loop, count 3");
    small_run("for size");
    return 0;
}
