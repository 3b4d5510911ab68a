/* Counted loops over arrays that the vectorizer may give a vector loop, and
   loops it must leave scalar because their passes depend on each other or
   their statements cover different element counts. Every kernel runs over
   counts around the vector strides and prints a checksum of what it left.
   qz-flags: -opt vectorize -inst sse -inst mmx */
int printf(const char *, ...);

/* The arrays are longer than the largest count, so a store past a kernel's range still lands in
   checksummed storage. With count n the furthest store is fa[n + 3] in carried_far, which caps a
   new count at 136. The 141u offsets in u_top and u_upto rely on this size too. */
#define N 140

float fa[N], fb[N], fc[N], fk = 1.5f;
double da[N], db[N];
int ia[N], ib[N], ic[N];
short sa[N], sb[N], sc[N];
unsigned short ua[N], ub[N];
unsigned char ca[N], cb[N], cc[N];
signed char qa[N];
int idx[N];

/* Hashes raw bytes in order, so floats are compared by their bits: f_mul leaves 0 * -2.0f = -0.0f
   in fa[0], which hashes differently from 0.0f. */
static unsigned check(const void *p, int bytes) {
    const unsigned char *b = (const unsigned char *)p;
    unsigned h = 2166136261u;
    int k;
    for (k = 0; k < bytes; k++)
        h = (h ^ b[k]) * 16777619u;
    return h;
}

/* Has to run before each kernel: it zeroes the destinations and restores the sources, since p_add
   is also used to overwrite fb. */
static void fill(void) {
    int k;
    for (k = 0; k < N; k++) {
        /* Small multiples of 0.25 are exact in single precision, so the kernels' sums and products
           of them carry no rounding that could depend on how they are computed. */
        fa[k] = 0; fb[k] = (float)(k % 17) * 0.25f; fc[k] = (float)(k % 5) - 2.0f;
        da[k] = 0; db[k] = k * 0.125;
        ia[k] = 0; ib[k] = k * 3 - 50; ic[k] = 1000 - k * 7;
        /* The products outgrow a short from k = 106 on, where 32966 is stored as -32570, so the
           short kernels meet negative and wrapped inputs. */
        sa[k] = 0; sb[k] = (short)(k * 311); sc[k] = (short)(7 - k);
        ua[k] = 0; ub[k] = (unsigned short)(k * 977);
        ca[k] = 0; cb[k] = (unsigned char)(k * 13); cc[k] = (unsigned char)(200 + k);
        qa[k] = 0;
        /* 7 divides N, so the indices repeat every 20 elements: idx[0] and idx[20] are both 0.
           scatter therefore stores to the same element more than once. */
        idx[k] = (k * 7) % N;
    }
}

/* Whole arrays are hashed, not just the first n elements, so stray stores show up. fb is not among
   them; a kernel that changes fb needs its result copied to fa first. */
static void show(const char *what, int n) {
    printf("%s %d: %08x %08x %08x %08x %08x %08x\n", what, n, check(fa, sizeof fa), check(ia, sizeof ia),
           check(sa, sizeof sa), check(ca, sizeof ca), check(ua, sizeof ua), check(da, sizeof da));
}

/* element-wise kernels */
static void f_add_inv(int n) { int i; for (i = 0; i < n; i++) fa[i] = fb[i] + fk; }
static void f_saxpy(int n, float k) { int i; for (i = 0; i < n; i++) fa[i] = k * fb[i] + fc[i]; }
static void f_mul(int n) { int i; for (i = 0; i < n; i++) fa[i] = fb[i] * fc[i]; }
/* The two reads lie 4 bytes apart, so they can't both be 16-byte aligned in the same vector pass. */
static void f_neighbours(int n) { int i; for (i = 0; i < n; i++) fa[i] = fb[i] * fb[i + 1]; }
static void f_two_invariants(int n, float k) { int i; for (i = 0; i < n; i++) fa[i] = fb[i] * k + fc[i] * k; }
static void f_store_inv(int n, float k) { int i; for (i = 0; i < n; i++) fa[i] = k; }
static void f_compound(int n) { int i; for (i = 0; i < n; i++) fa[i] += fb[i]; }
static void f_from(int m, int n) { int i; for (i = m; i < n; i++) fa[i] = fb[i] - fc[i]; }
/* starts below zero, and an unsigned induction near the top of its range */
static void s_cross(int m, int n) { int i; for (i = m; i < n; i++) sa[i + 70] = sb[i + 70] + 1; }
/* The index wraps modulo 2^32. With n = 4, i runs from 0xFFFFFFFB to 0xFFFFFFFE and i + 141u from
   136 to 139, the last four elements. */
static void u_top(unsigned m, unsigned n) { unsigned i; for (i = m; i < n; i++) ua[i + 141u] = ub[i + 141u] + 5; }
/* tests that take the bound, and the induction on the right */
static void f_upto_n(int n) { int i; for (i = 0; i <= n; i++) fa[i] = fb[i] * 2.0f; }
static void f_right(int n) { int i; for (i = 0; n > i; i++) fa[i] = fb[i] + fc[i]; }
static void s_upto_from(int m, int n) { int i; for (i = m; n >= i; i++) sa[i + 70] = sb[i + 70] - 3; }
/* The inclusive bound must stay below 0xFFFFFFFF, since i <= 0xFFFFFFFF holds for every unsigned i
   and the loop would not end. */
static void u_upto(unsigned m, unsigned n) { unsigned i; for (i = m; i <= n; i++) ua[i + 141u] = ub[i + 141u] ^ 0x55; }
static void f_upto(void) { int i; for (i = 0; i <= 98; i++) fa[i] = fb[i] + 2.0f; }
static void d_add(int n) { int i; for (i = 0; i < n; i++) da[i] = db[i] + 1.0; }
static void s_add_const(void) { int i; for (i = 0; i < 100; i++) sa[i] = sb[i] + 3; }
static void s_add(int n) { int i; for (i = 0; i < n; i++) sa[i] = sb[i] + sc[i]; }
static void s_shift(int n, int k) { int i; for (i = 0; i < n; i++) sa[i] = sb[i] << k; }
/* The mask clears bits 2, 3 and 15, so the stored value is never negative even where the
   difference is. */
static void s_sub_and(int n) { int i; for (i = 0; i < n; i++) sa[i] = (sb[i] - sc[i]) & 0x7ff3; }
static void s_incr(int n) { int i; for (i = 0; i < n; i++) sa[i]++; }
static void u_add(unsigned n) { unsigned i; for (i = 0; i < n; i++) ua[i] = ub[i] + ua[i]; }
/* The sum is formed as int and cut to a byte, so it wraps instead of saturating: at i = 5, 65 +
   205 = 270 is stored as 14. */
static void c_add(int n) { int i; for (i = 0; i < n; i++) ca[i] = cb[i] + cc[i]; }
static void c_xor(int n) { int i; for (i = 0; i < n; i++) ca[i] = cb[i] ^ 0x5a; }
static void i_add(int n) { int i; for (i = 0; i < n; i++) ia[i] = ib[i] + ic[i]; }
static void i_mul(int n) { int i; for (i = 0; i < n; i++) ia[i] = ib[i] * ic[i]; }
static void few(void) { int i; for (i = 0; i < 3; i++) fa[i] = fb[i] + 1.0f; }
/* Four floats fill one SSE register, so a vector pass would leave no remainder; few, with three,
   can't fill even one. */
static void exactly_stride(void) { int i; for (i = 0; i < 4; i++) fa[i] = fb[i] + 1.0f; }

/* pointers that may overlap */
static void p_add(float *p, const float *q, int n) { int i; for (i = 0; i < n; i++) p[i] = q[i] + 1.0f; }
static void p_store(short *p, int n) { int i; for (i = 0; i < n; i++) p[i] = 9; }

/* passes that depend on each other */
static void carried(int n) { int i; for (i = 0; i < n; i++) fa[i + 1] = fa[i] + 1.0f; }
static void carried_far(int n) { int i; for (i = 0; i < n; i++) fa[i + 4] = fa[i] * 0.5f; }
static void ahead(int n) { int i; for (i = 0; i < n; i++) fa[i] = fa[i + 1] + fb[i]; }
/* The next pass overwrites ia[i + 1] with 5, so only the last ib value survives. For n = 3 the
   result is 5, 5, 5, -44; doing all stores of one statement before the other's would change it. */
static void two_stores(int n) { int i; for (i = 0; i < n; i++) { ia[i] = 5; ia[i + 1] = ib[i]; } }
/* Where idx repeats, the later pass must win: once n exceeds 20, ia[0] ends as ib[20] = 10, not
   ib[0] = -50. */
static void scatter(int n) { int i; for (i = 0; i < n; i++) ia[idx[i]] = ib[i]; }
static void gather(int n) { int i; for (i = 0; i < n; i++) ia[i] = ib[idx[i]]; }
/* Each pass needs the value sa[i + 20] had before pass i + 20 stores there, so loads may not drift
   20 or more passes behind the stores. */
static void span(int n) { int i; for (i = 0; i < n; i++) sa[i] = sa[i + 20] + sb[i]; }

/* statements over elements of different sizes or register files */
static void sizes(int n) { int i; for (i = 0; i < n; i++) { ca[i] = 1; ia[i] = 2; } }
static void sizes2(int n) { int i; for (i = 0; i < n; i++) { qa[i] = (signed char)cb[i]; sa[i] = sb[i] + 1; } }
/* Both elements are 4 bytes wide, but with SSE and MMX alone floats go four to an XMM register and
   ints two to an MMX register. */
static void files(int n) { int i; for (i = 0; i < n; i++) { fa[i] = fb[i] * 2.0f; ia[i] = ib[i] + 1; } }
static void widen(int n) { int i; for (i = 0; i < n; i++) ia[i] = cb[i] + ib[i]; }

/* loops that stay scalar */
static float quarter(int k) { return (float)(k & 3) * 0.25f; }
static void calls(int n) { int i; for (i = 0; i < n; i++) fa[i] = fb[i] + quarter(i); }
/* Elements that fail the test must keep their old value: fb[4] is exactly 1.0f, so fa[4] stays 0,
   while fa[5] becomes 1.25f. */
static void branch(int n) { int i; for (i = 0; i < n; i++) if (fb[i] > 1.0f) fa[i] = fb[i]; }
static void two_inductions(int n) { int i, j = 3; for (i = 0; i < n; i++, j++) fa[i] = fb[j % N]; }
static void step2(int n) { int i; for (i = 0; i < n; i += 2) fa[i] = fb[i] + 1.0f; }
static int no_memory(int n) { int i, s = 0; for (i = 0; i < n; i++) s = s * 3 + i; return s; }

/* running sums */
static short s_sum(int n) { int i; short s = 0; for (i = 0; i < n; i++) s += sb[i]; return s; }
/* The starting 1 may enter the total only once, however many lanes share the additions. */
static short s_sum2(int n) { int i; short s = 1; for (i = 0; i < n; i++) s = s + sc[i]; return s; }
static short s_diff(int n) { int i; short s = 7; for (i = 0; i < n; i++) s -= sb[i]; return s; }
static float f_sum(int n) { int i; float s = 0; for (i = 0; i < n; i++) s += fb[i]; return s; }
/* without strict IEEE arithmetic a floating sum may be added lane by lane
   (these quarters add up exactly in any order) */
#pragma ieeefp off
static float f_sum_fast(int n) { int i; float s = 0; for (i = 0; i < n; i++) s += fb[i]; return s; }
#pragma ieeefp reset
static int i_sum(int n) { int i, s = 0; for (i = 0; i < n; i++) s += ib[i]; return s; }
/* sc[7] is 0, so the product is 0 for every count from 8 up; n = 7 gives 7 * 6 * 5 * 4 * 3 * 2 * 1
   = 5040. */
static short s_product(int n) { int i; short s = 1; for (i = 0; i < n; i++) s = s * sc[i]; return s; }

/* Mostly powers of two with their neighbours, so that loops end just short of, on and just past a
   whole number of vector passes; 0 checks that an empty loop stores nothing. */
static const int counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 127, 128};

int main(void) {
    int c, n;
    for (c = 0; c < (int)(sizeof counts / sizeof counts[0]); c++) {
        n = counts[c];
        fill(); f_add_inv(n); show("f_add_inv", n);
        fill(); f_saxpy(n, 0.75f); show("f_saxpy", n);
        fill(); f_mul(n); show("f_mul", n);
        fill(); f_neighbours(n); show("f_neighbours", n);
        fill(); f_two_invariants(n, 3.0f); show("f_two_invariants", n);
        fill(); f_store_inv(n, -2.5f); show("f_store_inv", n);
        fill(); f_compound(n); f_compound(n); show("f_compound", n);
        fill(); f_from(n / 3, n); show("f_from", n);
        fill(); f_from(n, n / 2); show("f_from_empty", n);
        fill(); s_cross(-70, n - 70); show("s_cross", n);
        fill(); s_cross(-(n / 2), n - n / 2); show("s_cross_zero", n);
        fill(); u_top(0xFFFFFFFFu - (unsigned)n, 0xFFFFFFFFu); show("u_top", n);
        fill(); u_top(0xFFFFFFFFu, 0xFFFFFFFFu - (unsigned)n); show("u_top_empty", n);
        fill(); f_upto_n(n - 1); show("f_upto_n", n);
        fill(); f_right(n); show("f_right", n);
        fill(); s_upto_from(-(n / 2), n - n / 2 - 1); show("s_upto_from", n);
        fill(); s_upto_from(-70, n - 71); show("s_upto_below", n);
        fill(); u_upto(0xFFFFFFFFu - (unsigned)n, 0xFFFFFFFEu); show("u_upto", n);
        fill(); d_add(n); show("d_add", n);
        fill(); s_add(n); show("s_add", n);
        /* The shift count comes from the position in counts, not from n, and cycles through 0 to
           4. */
        fill(); s_shift(n, c % 5); show("s_shift", n);
        fill(); s_sub_and(n); show("s_sub_and", n);
        fill(); s_incr(n); s_incr(n / 2); show("s_incr", n);
        fill(); u_add((unsigned)n); u_add((unsigned)n); show("u_add", n);
        fill(); c_add(n); show("c_add", n);
        fill(); c_xor(n); show("c_xor", n);
        fill(); i_add(n); show("i_add", n);
        fill(); i_mul(n); show("i_mul", n);
        fill(); p_add(fa, fb, n); show("p_add", n);
        /* With the destination one element ahead, each pass reads what the previous one stored: fb
           becomes 0, 1, 2, 3 and so on. Loading several elements before storing would use stale
           values. The second call brings fb into the checksummed fa. */
        fill(); p_add(fb + 1, fb, n); p_add(fa, fb, N); show("p_add_overlap", n);
        /* Here the source is ahead of the destination, so each element is read before it is
           overwritten. */
        fill(); p_add(fb, fb + 1, n); p_add(fa, fb, N); show("p_add_behind", n);
        fill(); p_store(sa + 3, n); show("p_store", n);
        fill(); carried(n); show("carried", n);
        fill(); carried_far(n); show("carried_far", n);
        fill(); fa[n + 1] = 4.0f; ahead(n); show("ahead", n);
        fill(); two_stores(n); show("two_stores", n);
        fill(); scatter(n); show("scatter", n);
        fill(); gather(n); show("gather", n);
        /* The seed is read in pass 30, making sa[30] 9330 + 3 = 9333. The clamp keeps the furthest
           read at sa[119]; 128 passes would run off the array. */
        fill(); sa[50] = 3; span(n < 100 ? n : 100); show("span", n);
        fill(); sizes(n); show("sizes", n);
        fill(); sizes2(n); show("sizes2", n);
        fill(); files(n); show("files", n);
        fill(); widen(n); show("widen", n);
        fill(); calls(n); show("calls", n);
        fill(); branch(n); show("branch", n);
        fill(); two_inductions(n); show("two_inductions", n);
        fill(); step2(n); show("step2", n);
        printf("no_memory %d\n", no_memory(n));
        fill();
        /* Multiplying by 4 turns a sum of quarters into a whole number, so the cast to int loses
           nothing: n = 5 sums to 2.5 and prints 10. */
        printf("sums %d: %d %d %d %d %d %d\n", n, s_sum(n), s_sum2(n), s_diff(n), (int)(f_sum(n) * 4.0f), i_sum(n),
               s_product(n));
        printf("f_sum_fast %d: %d\n", n, (int)(f_sum_fast(n) * 4.0f));
    }
    fill(); s_add_const(); show("s_add_const", 100);
    fill(); f_upto(); show("f_upto", 99);
    fill(); few(); show("few", 3);
    fill(); exactly_stride(); show("exactly_stride", 4);
    return 0;
}
