/* Loops tested at the top, entered through a copy of their test: run no
   pass, one, many; a test reading memory the body changes, a test of two
   conditions, a loop left early, nested loops, loops with continue, a
   counter stepped down, an unsigned counter near its top, statements in
   the header before the test. */
int printf(const char *, ...);

static volatile int sink;
static int trace[64], traced;

static void work(int v) { if (traced < 64) trace[traced++] = v; sink = v; }
static int sum_calls(int n) { int i; traced = 0; for (i = 0; i < n; i++) work(i * 3); return traced; }
static int memory_test(int *p) { int s = 0; while (*p > 0) { s += *p; *p -= 3; work(s); } return s; }
static int two_conditions(int n, int m) { int i = 0, s = 0; while (i < n && s < m) { s += i; i++; work(i); } return s * 100 + i; }
static int early(int n, int stop) {
    int i, s = 0;
    for (i = 0; i < n; i++) {
        if (i == stop)
            break;
        s += i;
        work(s);
    }
    return s * 100 + i;
}
static int nested(int n) {
    int i, j, s = 0;
    for (i = 0; i < n; i++)
        for (j = i; j < n; j++) {
            s += i * j;
            work(s);
        }
    return s;
}
static int skips(int n) { int i, s = 0; for (i = 0; i < n; i++) { if (i & 1) continue; s += i; work(s); } return s; }
static int down(int n) { int s = 0; while (n-- > 0) { s += n; work(n); } return s * 10 + n; }
static unsigned near_top(unsigned from) { unsigned i, c = 0; for (i = from; i < 0xffffffffu; i++) { c++; work((int)i); } return c; }

/* Statements ahead of the test in the header run again on entry. */
static int header_code(int n) { int i = 0, s = 0, t; while (t = i * 3, t < n) { s += t; i++; work(t); } return s * 10 + t; }
static int header_chain(int n) {
    int i = 0, s = 0, t, u;
    while (t = i + 1, u = t * 2, u < n) {
        s += u;
        i += 2;
    }
    return s * 100 + t * 10 + u;
}
static int header_reads(int n) { int i = 0, s = 0, t; while (t = trace[i & 63], i < n) { s += t; i++; work(s); } return s + t; }
static int header_counts(int n) { int i = 0, k = 0; while (k++, i < n) i += 2; return k * 100 + i; }
/* Calls and stores to memory in the header run again on entry too, in
   their order: the callee counts its calls and the loop reads what the
   header stored. */
static int calls_made, shared;
static int next_value(int i) { calls_made++; work(i); return i * 2 + 1; }
static int header_calls(int n) {
    int i = 0, s = 0, t;
    calls_made = 0;
    while (t = next_value(i), t < n) {
        s += t;
        i++;
    }
    return s * 10 + t + calls_made * 1000;
}
static int header_stores(int n) {
    int i = 0, s = 0;
    traced = 0;
    while (shared = i * 5, work(shared - next_value(shared)), i < n) {
        s += shared + trace[(i * 7) & 63];
        i++;
    }
    return s * 100 + traced + shared;
}

int main(void)
{
    int v;
    printf("calls: %d %d %d\n", sum_calls(0), sum_calls(1), sum_calls(7));
    printf("trace: %d %d %d\n", trace[0], trace[3], trace[6]);
    v = 10;
    printf("memory test: %d %d\n", memory_test(&v), v);
    v = -1;
    printf("memory test, no pass: %d %d\n", memory_test(&v), v);
    printf("two conditions: %d %d %d\n", two_conditions(0, 5), two_conditions(10, 12), two_conditions(4, 100));
    printf("early: %d %d %d\n", early(10, 4), early(10, 20), early(0, 0));
    printf("nested: %d %d\n", nested(0), nested(6));
    printf("skips: %d %d\n", skips(0), skips(9));
    printf("down: %d %d\n", down(0), down(5));
    printf("near top: %u %u\n", near_top(0xfffffff0u), near_top(0xffffffffu));
    printf("header code: %d %d %d\n", header_code(0), header_code(1), header_code(20));
    printf("header chain: %d %d %d\n", header_chain(0), header_chain(3), header_chain(17));
    printf("header reads: %d %d\n", header_reads(0), header_reads(9));
    printf("header counts: %d %d %d\n", header_counts(0), header_counts(1), header_counts(9));
    printf("header calls: %d %d %d\n", header_calls(0), header_calls(2), header_calls(30));
    printf("header stores: %d %d %d\n", header_stores(0), header_stores(1), header_stores(11));
    return 0;
}
