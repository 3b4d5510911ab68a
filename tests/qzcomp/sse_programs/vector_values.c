/* Vector values from the set, broadcast and conversion intrinsics, with
   constant and variable arguments, stored and printed lane by lane (lane 0
   is the last argument); vectors passed to and returned from functions by
   value, also through calls that call others.
   extra-setting: -proc Pentium4 -inst sse2 -inst mmx */
int printf(const char *, ...);
#ifdef __clang__
#undef __STDC_HOSTED__
/* With this at 0, clang's intrinsic headers leave out mm_malloc.h and the C library headers it
   would pull in. */
#define __STDC_HOSTED__ 0
#include <emmintrin.h>
#define _mm_cvti64_si64 _mm_cvtsi64_m64
#define _mm_cvtsi64_i64 _mm_cvtm64_si64
/* The float's bits are moved unconverted into the low half and the upper half is zeroed, so -2.25f
   shows as c0100000 00000000. */
static __m64 from_float(float f) { return _mm_cvtsi32_si64(*(int *)&f); }
static float to_float(__m64 m) { int i = _mm_cvtsi64_si32(m); return *(float *)&i; }
#define EMPTY() _mm_empty()
#else
typedef __declspec(intrin_type) struct __m64 { unsigned long long m64_u64; } __m64;
typedef __declspec(intrin_type) struct __m128 { float m128_f32[4]; } __m128;
typedef __declspec(intrin_type) struct __m128d { double m128d_f64[2]; } __m128d;
typedef __declspec(intrin_type) struct __m128i { int m128i_i32[4]; } __m128i;
__m128 _mm_set_ss(float);
__m128 _mm_set_ps(float, float, float, float);
__m128d _mm_set_pd(double, double);
__m64 _mm_set_pi32(int, int);
__m128i _mm_set_epi32(int, int, int, int);
__m128 _mm_set1_ps(float);
__m128d _mm_set1_pd(double);
__m64 _mm_set1_pi32(int);
__m128i _mm_set1_epi32(int);
__m64 _m_from_float(float);
float _m_to_float(__m64);
__m64 _mm_cvti64_si64(long long);
long long _mm_cvtsi64_i64(__m64);
#define from_float _m_from_float
#define to_float _m_to_float
/* the compiler empties the MMX state before x87 code by itself */
#define EMPTY()
#endif

/* Prints raw 32-bit words from the lowest address up, so lane 0 comes first, the reverse of the
   set intrinsics' argument order. A double takes two words, low half first: _mm_set_pd(2.5, -1.0)
   gives 00000000 bff00000 00000000 40040000. Pass 4 words for the 16-byte types and 2 for __m64;
   more would read past the object. */
static void show(const char *name, const void *v, int words)
{
    const unsigned *w = (const unsigned *)v;
    int i;
    printf("%s:", name);
    for (i = 0; i < words; ++i)
        printf(" %08x", w[i]);
    printf("\n");
}

/* Volatile makes each use a run-time load, so these arguments cannot be folded into constant
   vectors as the literal ones can. */
volatile float fa = 1.5f, fb = -2.25f, fc = 1e-3f, fd = 65504.0f;
volatile double da = 3.0e100, db = -0.1;
volatile int ia = 0x12345678, ib = -7, ic = 0x7FFFFFFF, id = -2147483647 - 1;
volatile long long la = 0x123456789ABCDEF0LL;

static __m128 pick(__m128 a, __m128 b, int which) { return which ? a : b; }
static __m128d pass_d(__m128d v) { return v; }
/* The vector sits between two integer parameters; unequal integers return their difference in all
   four lanes instead of v. */
static __m128i pass_i(int k, __m128i v, int j) { return k == j ? v : _mm_set1_epi32(k - j); }
static __m64 pass_m(__m64 m) { return m; }
static __m128 outer(__m128 a, __m128 b)
{
    /* calls in the middle: the vectors survive them */
    __m128 x = pick(a, b, 1), y = pick(a, b, 0);
    show("outer-x", &x, 4);
    /* y holds b, so outer returns its second argument, from a value computed before the printing
       call. */
    return pick(y, x, 1);
}

int main(void)
{
    {
        __m128 c = _mm_set_ps(4.0f, 3.0f, 2.0f, 1.0f);
        __m128 v = _mm_set_ps(fa, fb, fc, fd);
        __m128 e = _mm_set_ps(fa * 2.0f, fb + 1.0f, -fc, fd / 4.0f);
        /* Only lane 0 gets fb; the other three are zero. */
        __m128 s = _mm_set_ss(fb);
        __m128 b1 = _mm_set1_ps(fc), b2 = _mm_set1_ps(-0.5f);
        show("set_ps const", &c, 4);
        show("set_ps vars", &v, 4);
        show("set_ps exprs", &e, 4);
        show("set_ss", &s, 4);
        show("set1_ps", &b1, 4);
        show("set1_ps const", &b2, 4);
    }
    {
        __m128d c = _mm_set_pd(2.5, -1.0), v = _mm_set_pd(da, db), b = _mm_set1_pd(db), w = _mm_set1_pd(0.75);
        __m128d e = _mm_set_pd(da * 2.0, (double)fa);
        show("set_pd const", &c, 4);
        show("set_pd vars", &v, 4);
        show("set_pd exprs", &e, 4);
        show("set1_pd", &b, 4);
        show("set1_pd const", &w, 4);
    }
    {
        __m128i c = _mm_set_epi32(4, 3, 2, 1), v = _mm_set_epi32(ia, ib, ic, id);
        /* Prints 80000005 07ffffff ffffffeb 12345679, lane 0 (id ^ 5) first. */
        __m128i e = _mm_set_epi32(ia + 1, ib * 3, ic >> 4, id ^ 5);
        __m128i b = _mm_set1_epi32(ib), k = _mm_set1_epi32(-9);
        show("set_epi32 const", &c, 4);
        show("set_epi32 vars", &v, 4);
        show("set_epi32 exprs", &e, 4);
        show("set1_epi32", &b, 4);
        show("set1_epi32 const", &k, 4);
    }
    {
        __m64 c = _mm_set_pi32(0x11, 0x22), v = _mm_set_pi32(ia, ib), b = _mm_set1_pi32(ic);
        __m64 f = from_float(fb), q = _mm_cvti64_si64(la), k = _mm_cvti64_si64(-3LL);
        long long back = _mm_cvtsi64_i64(q);
        float g = to_float(f);
        /* MMX registers share the x87 register stack, so the state must be emptied after the last
           __m64 operation and before floating-point code such as passing g to printf as a double. */
        EMPTY();
        show("set_pi32 const", &c, 2);
        show("set_pi32 vars", &v, 2);
        show("set1_pi32", &b, 2);
        show("from_float", &f, 2);
        show("cvti64", &q, 2);
        show("cvti64 const", &k, 2);
        /* The 64-bit value is printed as two 32-bit halves, high half first, and should read
           123456789abcdef0 again. */
        printf("cvtsi64 %08x%08x to_float %a\n", (unsigned)(back >> 32), (unsigned)back, g);
    }
    {
        __m128 a = _mm_set_ps(fa, fb, fc, fd), b = _mm_set1_ps(fb);
        /* r ends up equal to b, and p equal to a because a zero selector takes the second
           argument. */
        __m128 r = outer(a, b), p = pick(b, a, 0);
        __m128d d = pass_d(_mm_set_pd(da, db));
        /* i1 passes its vector through since 3 == 3; i2 gets 5 - 1 = 4 in every lane. */
        __m128i i1 = pass_i(3, _mm_set_epi32(ia, ib, ic, id), 3), i2 = pass_i(5, _mm_set1_epi32(0), 1);
        __m64 m = pass_m(_mm_set_pi32(ia, ic));
        EMPTY();
        show("outer", &r, 4);
        show("pick", &p, 4);
        show("pass_d", &d, 4);
        show("pass_i", &i1, 4);
        show("pass_i other", &i2, 4);
        show("pass_m", &m, 2);
    }
    /* a value not wanted evaluates its arguments only */
    _mm_set_ss(fa);
    /* The results are dropped, but the volatile reads must still take place. */
    _mm_set_ps(fa, fb, fc, fd);
    printf("done\n");
    return 0;
}
