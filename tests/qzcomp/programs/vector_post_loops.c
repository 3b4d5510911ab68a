/* Vector loops over constant counts: the elements the vector passes leave
   run as straight copies behind the vector loop, which replace the scalar
   loop. Counts at, below and above multiples of the strides, starts other
   than 0, an inclusive bound, running sums, a count known only at run
   time, and the same loops with the scalar loop kept or the vector loop
   entered at its test, each printing a checksum of what it left.
   qz-flags: -opt vectorize -inst sse -inst mmx */
int printf(const char *, ...);

/* The longest kernel touches 131 elements, so each array keeps a tail that must stay zero in the
   destinations and would reveal an extra copy. */
#define N 160

float fa[N], fb[N], fk = 0.75f;
int ia[N], ib[N];
short sa[N], sb[N], sc[N];
unsigned char ca[N], cb[N];

/* The result depends on byte order as well as values, so a remainder copied to the wrong element
   can be noticed. */
static unsigned check(const void *p, int bytes) {
    const unsigned char *b = (const unsigned char *)p;
    unsigned h = 2166136261u;
    int k;
    for (k = 0; k < bytes; k++)
        h = (h ^ b[k]) * 16777619u;
    return h;
}

/* Runs before each kernel so that nothing an earlier one stored can hide a missing store. */
static void fill(void) {
    int k;
    for (k = 0; k < N; k++) {
        /* Multiples of 0.5 combined with fk = 0.75f stay exact in single precision, so every
           variant of a float kernel should give identical bits. */
        fa[k] = 0; fb[k] = (float)(k % 13) * 0.5f;
        ia[k] = 0; ib[k] = k * 5 - 60;
        /* k * 419 leaves the range of a short from k = 79 on, where 33101 is stored as -32435. */
        sa[k] = 0; sb[k] = (short)(k * 419); sc[k] = (short)(k - 80);
        ca[k] = 0; cb[k] = (unsigned char)(k * 29);
    }
}

/* r is the kernel's return value. The kernel is called in the argument list, so it has finished
   storing before the checksums here are taken. */
static void show(const char *what, int r) {
    printf("%s: %d %08x %08x %08x %08x\n", what, r, check(fa, sizeof fa), check(ia, sizeof ia), check(sa, sizeof sa),
           check(ca, sizeof ca));
}

/* Defines one full set of kernels and their runner, with P keeping the names of each set apart.
   Kernels return the final i, which must be right even when the scalar loop is gone: f_incl makes
   65 passes from 2 and returns 67, and s_neg fills sa[0] to sa[34] and returns 30. The sums add i
   to the total, so sum64 returns 3104 + 64 = 3168. The lines are joined into one, so a // comment
   inside would swallow the rest. */
#define KERNELS(P)                                                                                         \
    static int P##f4(void) { int i; for (i = 0; i < 4; i++) fa[i] = fb[i] + fk; return i; }                \
    static int P##f7(void) { int i; for (i = 0; i < 7; i++) fa[i] = fb[i] + fk; return i; }                \
    static int P##f37(void) { int i; for (i = 0; i < 37; i++) fa[i] = fb[i] * fk + fb[i + 1]; return i; }  \
    static int P##f_from(void) { int i; for (i = 3; i < 50; i++) fa[i] = fb[i] - fk; return i; }           \
    static int P##f_incl(void) { int i; for (i = 2; i <= 66; i++) fa[i] = fb[i] + 2.0f; return i; }        \
    static int P##s16(void) { int i; for (i = 0; i < 16; i++) sa[i] = sb[i] + sc[i]; return i; }           \
    static int P##s131(void) { int i; for (i = 0; i < 131; i++) sa[i] = sb[i] - sc[i]; return i; }         \
    static int P##s_neg(void) { int i; for (i = -5; i < 30; i++) sa[i + 5] = sb[i + 5] + 7; return i; }    \
    static int P##c45(void) { int i; for (i = 0; i < 45; i++) ca[i] = cb[i] + 3; return i; }               \
    static int P##i29(void) { int i; for (i = 0; i < 29; i++) ia[i] = ib[i] + 11; return i; }              \
    static unsigned P##u_from(void) { unsigned i; for (i = 1; i < 40; i++) sa[i] = sb[i] + 1; return i; }  \
    static int P##sum37(void) { int i; short s = 0; for (i = 0; i < 37; i++) s += sb[i]; return s + i; }   \
    static int P##sum64(void) { int i; short s = 0; for (i = 0; i < 64; i++) s -= sc[i]; return s + i; }   \
    static int P##f_var(int n) { int i; for (i = 0; i < n; i++) fa[i] = fb[i] + fk; return i; }            \
    static void P##run(const char *name)                                                                   \
    {                                                                                                      \
        printf("%s\n", name);                                                                              \
        fill(); show("f4", P##f4());                                                                       \
        fill(); show("f7", P##f7());                                                                       \
        fill(); show("f37", P##f37());                                                                     \
        fill(); show("f_from", P##f_from());                                                               \
        fill(); show("f_incl", P##f_incl());                                                               \
        fill(); show("s16", P##s16());                                                                     \
        fill(); show("s131", P##s131());                                                                   \
        fill(); show("s_neg", P##s_neg());                                                                 \
        fill(); show("c45", P##c45());                                                                     \
        fill(); show("i29", P##i29());                                                                     \
        fill(); show("u_from", (int)P##u_from());                                                          \
        fill(); show("sum37", P##sum37());                                                                 \
        fill(); show("sum64", P##sum64());                                                                 \
        fill(); show("f_var 3", P##f_var(3));                                                              \
        fill(); show("f_var 8", P##f_var(8));                                                              \
        fill(); show("f_var 39", P##f_var(39));                                                            \
    }

KERNELS(d_)
#pragma opt_unrollvectorpostloop off
KERNELS(kept_)
#pragma opt_unrollvectorpostloop reset
#pragma opt_unroll_count 2
KERNELS(u2_)
#pragma opt_unroll_count 8
#pragma opt_addgotounrolledlooptest on
KERNELS(at_test_)
#pragma opt_addgotounrolledlooptest reset

int main(void)
{
    /* All four runs use the same loops and data, so the lines under each heading should match; a
       difference points to the variant whose loop code went wrong. */
    d_run("copies behind the vector loop");
    kept_run("scalar loop kept");
    u2_run("two copies a pass");
    at_test_run("entered at the test");
    return 0;
}
