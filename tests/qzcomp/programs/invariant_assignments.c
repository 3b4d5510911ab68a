/* Assignments a loop repeats to the same effect, next to ones that only
   look so: a read of the target before the store, another store to it, a
   loop that may not run, a way out of the loop before the store. */
int printf(const char *, ...);

/* Being volatile, it must be read and written on each pass exactly as the loops say. */
static volatile int sink;
int g, h, arr[10];

/* The store to g may move ahead of the loop only if the loop runs; with n = 0, g keeps its old
   value. */
static int hoisted(int n) { int i, s = 0; for (i = 0; i < n; i++) { g = 5; s += i; } return s + g; }
/* y sees the old x on the first pass only, so n = 0, 1 and 4 give 10, 51 and 55. */
static int read_before(int n) { int i, x = 1, y = 0; for (i = 0; i < n; i++) { y = x; x = 5; } return x * 10 + y; }
/* The first pass adds 1 and later ones 7: n = 5 gives 29 and so 2907. */
static int global_read_first(int n) { int i, s = 0; g = 1; for (i = 0; i < n; i++) { s += g; g = 7; } return s * 100 + g; }
static int leaves_first(int n) {
    int i;
    h = 0;
    for (i = 0; i < n; i++) {
        /* This way out comes before the store, so when it is taken on the first pass h must still
           be 0. */
        if (sink == 3)
            return 1;
        h = 9;
    }
    return h;
}
static int element(int n, int k) { int i, s = 0; for (i = 0; i < n; i++) { arr[k] = k * 3; s += arr[k]; } return s; }
/* sink needs the 4 and the caller the 6, so neither store can stand for the other. */
static int two_stores(int n) { int i, x = 0; for (i = 0; i < n; i++) { x = 4; sink = x; x = 6; } return x; }
static int inner_outer(int n) {
    int i, j, s = 0, y = 0;
    for (j = 0; j < n; j++) {
        /* Fixed for the inner loop but not the outer one: n = 4 sums to 120 and returns 1204. */
        y = j + 1;
        for (i = 0; i < n; i++)
            s += 3 * y;
    }
    return s * 10 + y;
}
static int guarded(int n) { int i, z = 11; for (i = 0; i < n; i++) z = 22; return z; }
static int after_call(int n) { int i; g = 0; for (i = 0; i < n; i++) { sink = g; g = 8; } return g; }
/* The body runs once even for n = 0, which returns 14. */
static int do_while(int n) { int i = 0, w = 0; do { w = 13; } while (++i < n); return w + i; }
static int exit_shared(int c, int n) {
    int i, s = 0;
    h = 1;
    if (c)
        for (i = 0; i < n; i++) {
            /* The return is shared with paths that skip this store, where h has to stay 1. */
            h = 4;
            s += i;
        }
    return s * 10 + h;
}
static int top_tested(int n) {
    int i = 0;
    g = 2;
    for (;;) {
        if (i >= n)
            break;
        /* Reached only after the test at the top passes, so n = 0 returns 2 and n = 4 returns 10. */
        g = 6;
        i++;
    }
    return g + i;
}
static int pointer_target(int *p, int n) { int i; for (i = 0; i < n; i++) *p = 17; return *p; }

int main(void)
{
    int v = 0;
    printf("hoisted: %d %d\n", hoisted(10), hoisted(0));
    /* g still holds 5 from the line above; clearing it makes a store by the loop that doesn't run
       visible. */
    g = 0;
    printf("hoisted, not run: %d\n", hoisted(0));
    printf("read before: %d %d %d\n", read_before(0), read_before(1), read_before(4));
    printf("global read first: %d %d\n", global_read_first(0), global_read_first(5));
    sink = 0;
    printf("leaves first: %d %d\n", leaves_first(3), leaves_first(0));
    sink = 3;
    printf("leaves first, out at once: %d %d\n", leaves_first(3), h);
    sink = 0;
    printf("element: %d %d\n", element(4, 2), arr[2]);
    printf("two stores: %d %d\n", two_stores(3), sink);
    printf("inner and outer: %d %d\n", inner_outer(4), inner_outer(0));
    printf("guarded: %d %d\n", guarded(0), guarded(2));
    printf("after call: %d %d\n", after_call(0), after_call(2));
    printf("do while: %d %d\n", do_while(0), do_while(5));
    printf("exit shared: %d %d %d\n", exit_shared(0, 3), exit_shared(1, 3), exit_shared(1, 0));
    printf("top tested: %d %d\n", top_tested(0), top_tested(4));
    printf("pointer target: %d %d\n", pointer_target(&v, 0), pointer_target(&v, 3));
    return 0;
}
