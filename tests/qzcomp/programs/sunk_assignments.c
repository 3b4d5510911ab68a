/* Stores whose target only the last pass of the loop decides: the value
   read from the loop's counters (stepped before or after the store, up or
   down, by one or more, by an invariant expression, in the test itself; pointer counters too), next to stores that must stay
   (a target read in the loop, a second store, a conditional step, a way out
   in the middle, a narrow counter) and loops that run no pass. */
int printf(const char *, ...);

/* Volatile, so the store in stored_twice and the test in way_out have to happen on each pass. */
static volatile int sink;
/* Counts the calls of next. test_calls adds it to its result, so main sets it to zero before each
   run. */
static int calls;

static int after_step(int n) { int i, x = -1; for (i = 0; i < n; i++) x = i * 4; return x; }
static int before_step(int n) { int i = 0, x = -1; while (i < n) { i++; x = i * 4; } return x; }
/* From 10 the counter takes 10, 7, 4 and 1, so the last store is 1 * 5 + 10 = 15, while i itself
   leaves the loop at -2. */
static int down_by_three(int n) { int i, x = -7; for (i = n; i > 0; i -= 3) x = i * 5 + n; return x; }
static unsigned unsigned_two(unsigned n) { unsigned i, x = 9; for (i = 1; i < n; i += 2) x = i * 0x9e3779b1u; return x; }
/* The product needs 64 bits: for 50000 the last one is 49999 * 1000000007 = 49999000349993, which
   gives 993 + 1. */
static long long wide(long long n) { long long i, x = 1; for (i = 0; i < n; i++) x = i * 1000000007LL; return (int)(x % 1000) + (x > 0); }
/* Both counters end one step past the values the last store used: for 8 that store is 7 * 7 - 86 =
   -37, j ends at 84 and the result is 47. */
static int two_counters(int n) { int i, j = 100, x = 0; for (i = 0; i < n; i++) { x = i * 7 - j; j -= 2; } return x + j; }
/* The failing test steps i as well: for 10 the last pass stores 8 * 5 = 40 and i ends at 10,
   giving 4010; for 0 no pass runs, yet i is 2. */
static int in_test(int n) { int i = 0, x = 3; while ((i += 2) < n) x = i * 5; return x * 100 + i; }
/* The body runs once even for n = 0, which gives 40 and not the initial 0. */
static int bottom_tested(int n) { int i = 0, x = 0; do { x = i + 40; i++; } while (i < n); return x; }
/* s adds the x of the pass before, so the earlier stores count too: for 5, s is 0 + 0 + 2 + 4 + 6
   = 12 and the result 1208. */
static int read_in_loop(int n) { int i, x = 0, s = 0; for (i = 0; i < n; i++) { s += x; x = i * 2; } return s * 100 + x; }
static int stored_twice(int n) { int i, x = 0; for (i = 0; i < n; i++) { x = i; sink = x; x = i * 3; } return x; }
static int conditional_step(int n) {
    int i = 0, k, x = 0;
    for (k = 0; k < n; k++) {
        x = i * 3;
        /* Only odd k steps i, so the final i does not tell what the last store read. For 7 the
           last pass, k = 6, leaves i at 3 and x at 9, giving 903. */
        if (k & 1)
            i++;
    }
    return x * 100 + i;
}
static int way_out(int n) {
    int i, x = -5;
    for (i = 0; i < n; i++) {
        x = i * 6;
        /* Leaving here skips i++, so i then still equals the value just stored from, unlike at the
           normal end of the loop. */
        if (sink == 4)
            break;
    }
    return x;
}
static int expression_step(int n, int k) { int i, x = -2; for (i = 0; i < n; i += k) x = i * 3 + k; return x; }
static int expression_down(int n, int k) { int i, x = -2; for (i = n; i > 0; i -= k + 1) x = i ^ 5; return x; }
/* Pointer counters step back by their step in bytes. */
struct rec { int a, b, c; };
static int arr[40];
static struct rec recs[12];
static int pointer_after(int n) { int *p, *x = arr + 39; for (p = arr; p < arr + n; p++) x = p; return (int)(x - arr); }
static int pointer_offset(int n) { int *p, *x = arr; for (p = arr; p != arr + n; p++) x = p + 2; return (int)(x - arr); }
static int pointer_down(int n) {
    struct rec *p, *x = recs;
    /* recs[0] is left out by the test, so the last store is recs + 1 for a positive n. An n of 12
       would start one past the end, the highest start allowed. */
    for (p = recs + n; p > recs; p--)
        x = p;
    return (int)(x - recs);
}
/* A null x marks that no pass ran and becomes -1. The step is 3 bytes, so 100 ends on offset 99. */
static int pointer_bytes(int n) { char *p, *x = 0; char *base = (char *)arr; for (p = base; p < base + n; p += 3) x = p; return x ? (int)(x - base) : -1; }
static int pointer_by_k(int n, int k) { int *p, *x = arr; for (p = arr; p < arr + n; p += k) x = p; return (int)(x - arr); }
static int step_changes(int n, int k) {
    int i, x = -2;
    for (i = 0; i < n; i += k) {
        x = i * 3;
        /* k changes after the store, so the step that follows is not the one that led to this
           pass. Starting from 2, i goes 0, 3, 7, 8, 10 and so on up to 28. */
        k = (k & 3) + 1;
    }
    return x;
}
/* The sum is formed in long long and converted back to int on each step. */
static int wide_step(int n, long long k) { int i, x = 0; for (i = 0; i < n; i += k) x = i * 2; return x; }
/* The division belongs to the step, so it must not be evaluated when no pass runs: main calls this
   with n and d both 0. */
static int division_step(int n, int d) { int i, x = 0; for (i = 0; i < n; i += 100 / d) x = i + 1; return x; }
static int narrow(int n) { short i; int x = 0; for (i = 0; i < n; i++) x = i * 9; return x; }
static int invariant_parts(int n, int k, int m) { int i, x = 0; for (i = 0; i < n; i++) x = (i + k) * m; return x; }
static int next(int *c) { ++calls; return (*c)++; }
/* The test runs once more than the body: for 4, next is called five times and the last x is 33,
   giving 3305. */
static int test_calls(int n) { int i, c = 0, x = -2; for (i = 0; next(&c) < n; i++) x = i * 11; return x * 100 + calls; }
static int nested(int n) {
    int i, j, x = 0, s = 0;
    for (j = 0; j < n; j++) {
        /* For j = 0 this runs no pass, and x keeps its earlier value for the sum below. */
        for (i = 0; i < j; i++)
            x = i + j * 10;
        s += x;
    }
    return s * 1000 + x;
}

int main(void)
{
    printf("after step: %d %d %d\n", after_step(0), after_step(1), after_step(9));
    printf("expression step: %d %d %d %d\n", expression_step(0, 3), expression_step(1, 3), expression_step(10, 3),
           expression_step(11, 5));
    printf("expression down: %d %d %d\n", expression_down(0, 1), expression_down(7, 1), expression_down(20, 2));
    printf("pointers: %d %d %d %d %d\n", pointer_after(0), pointer_after(1), pointer_after(30), pointer_offset(0),
           pointer_offset(17));
    printf("pointers down: %d %d %d\n", pointer_down(0), pointer_down(1), pointer_down(11));
    printf("pointer bytes: %d %d %d\n", pointer_bytes(0), pointer_bytes(1), pointer_bytes(100));
    printf("pointer by k: %d %d %d\n", pointer_by_k(0, 2), pointer_by_k(1, 3), pointer_by_k(37, 5));
    printf("step changes: %d %d\n", step_changes(0, 2), step_changes(30, 2));
    printf("wide step: %d %d\n", wide_step(0, 2), wide_step(15, 4));
    printf("division step: %d %d\n", division_step(0, 0), division_step(90, 30));
    printf("before step: %d %d %d\n", before_step(0), before_step(1), before_step(9));
    printf("down by three: %d %d %d %d\n", down_by_three(0), down_by_three(1), down_by_three(9), down_by_three(10));
    printf("unsigned two: %u %u %u\n", unsigned_two(0), unsigned_two(2), unsigned_two(11));
    printf("wide: %lld %lld\n", wide(0), wide(50000));
    printf("two counters: %d %d\n", two_counters(0), two_counters(8));
    printf("in test: %d %d %d\n", in_test(0), in_test(3), in_test(10));
    printf("bottom tested: %d %d %d\n", bottom_tested(0), bottom_tested(1), bottom_tested(6));
    printf("read in loop: %d %d\n", read_in_loop(0), read_in_loop(5));
    printf("stored twice: %d %d %d\n", stored_twice(0), stored_twice(4), sink);
    printf("conditional step: %d %d\n", conditional_step(0), conditional_step(7));
    sink = 0;
    printf("way out: %d %d\n", way_out(0), way_out(6));
    /* Now the first pass stores 0 and leaves, so the result is 0 and not 30. */
    sink = 4;
    printf("way out at once: %d\n", way_out(6));
    printf("narrow: %d %d\n", narrow(0), narrow(12));
    printf("invariant parts: %d %d\n", invariant_parts(0, 3, 4), invariant_parts(5, 3, 4));
    calls = 0;
    printf("test calls: %d\n", test_calls(0));
    calls = 0;
    printf("test calls: %d\n", test_calls(4));
    printf("nested: %d %d\n", nested(0), nested(5));
    return 0;
}
