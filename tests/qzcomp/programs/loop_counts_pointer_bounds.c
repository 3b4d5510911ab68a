/* Loops stepped by a pointer toward a bound known only at run time (an end
   pointer, a pointer to the last element, another array's start): up and
   down, by one element and by several of chars, ints and structs, tested
   with <, <=, >, >= and !=, tested at the end, a bound behind the start
   (no pass), a bound a step misses (the loop then runs to its other
   exit), a bound near the top of the address space; each with the default unroll count and with counts 2 and
   8. */
int printf(const char *, ...);

struct rec { int k; short w; char tag; };

static int a[300];
static unsigned char c[300];
static struct rec r[40];
static volatile int knob[8];

#define KERNELS(P)                                                                                   \
    static unsigned P##upto(int *end) { unsigned s = 0; int *p; for (p = a; p < end; p++) s = s * 3 + *p; return s + (unsigned)(p - a); } \
    static unsigned P##bytes3(unsigned char *from, unsigned char *to) { unsigned s = 0; unsigned char *p; for (p = from; p < to; p += 3) s = s * 5 + *p; return s + (unsigned)(p - c); } \
    static unsigned P##last(int *first, int *last) { unsigned s = 0; int *p; for (p = first; p <= last; p += 2) s = s * 7 + *p; return s + (unsigned)(p - a); } \
    static unsigned P##down(int *end, int *begin) { unsigned s = 0; int *p; for (p = end; p > begin; p--) s = s * 3 + p[-1]; return s + (unsigned)(p - a); } \
    static unsigned P##downeq(int *top, int *bottom) { unsigned s = 0; int *p; for (p = top; p >= bottom; p -= 3) s = s * 5 + *p; return s + (unsigned)(p - a); } \
    static unsigned P##recs(struct rec *end) { unsigned s = 0; struct rec *p; for (p = r; p != end; p++) s = s * 3 + (unsigned)p->k + (unsigned)p->w; return s + (unsigned)(p - r); } \
    static unsigned P##miss(int *end) { unsigned s = 0; int k = 0, *p; for (p = a; p != end; p += 4) { s = s * 3 + *p; if (++k > 70) break; } return s + k; } \
    static unsigned P##dowhile(int *from, int *to) { unsigned s = 0; int *p = from; do { s = s * 3 + *p; p += 2; } while (p < to); return s + (unsigned)(p - a); } \
    static unsigned P##pre(unsigned char *from, unsigned char *to) { unsigned s = 0; unsigned char *p = from; while (++p < to) s = s * 3 + *p; return s + (unsigned)(p - c); } \
    static unsigned P##high(unsigned long from, unsigned long to) { unsigned s = 0, k = 0; char *p; for (p = (char *)from; p < (char *)to; p += 5) { s = s * 3 + ((unsigned long)p & 7); if (++k > 40) break; } return s + k; } \
    static int P##empty(int *end) { int *p; for (p = a; p != end; p++) ; return (int)(p - a); }     \
    static void P##run(const char *name)                                                             \
    {                                                                                                \
        int k;                                                                                       \
        for (k = 0; k < 8; k++) {                                                                    \
            int n = knob[k];                                                                         \
            printf("%s %d: %u %u %u %u %u %u\n", name, n, P##upto(a + n), P##bytes3(c + n % 5, c + n), \
                   P##bytes3(c + n, c + 2), P##last(a + n % 3, a + n), P##down(a + n, a + n / 3),      \
                   P##downeq(a + n, a + 3));                                                         \
            printf("  %u %u %u %u %u %u %u %d\n", P##recs(r + n % 40), P##miss(a + n % 9),           \
                   P##dowhile(a + n % 4, a + n), P##pre(c + n / 2, c + n), P##pre(c + n, c),          \
                   P##high(4294967264ul + n % 4 * 5, 4294967294ul), P##high(100, 100 + n % 50),          \
                   P##empty(a + n));                                                                 \
        }                                                                                            \
    }

KERNELS(d_)
#pragma opt_unroll_count 2
KERNELS(u2_)
#pragma opt_unroll_count 8
KERNELS(u8_)

int main(void)
{
    static const int counts[8] = {0, 1, 2, 3, 7, 16, 33, 250};
    int i;
    for (i = 0; i < 300; i++) {
        a[i] = (i * 37) % 101 - 50;
        c[i] = (unsigned char)(i * 11 + 3);
    }
    for (i = 0; i < 40; i++) {
        r[i].k = i * i - 30;
        r[i].w = (short)(i * 7);
        r[i].tag = (char)i;
    }
    for (i = 0; i < 8; i++)
        knob[i] = counts[i];
    d_run("default");
    u2_run("count 2");
    u8_run("count 8");
    return 0;
}
