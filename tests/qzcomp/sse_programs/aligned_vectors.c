/* 16-byte vectors in the frame under a stack alignment of 16: their
   addresses are multiples of 16 however the caller left ESP, and their
   lanes survive calls, spills and recursion.
   extra-setting: -proc Pentium4 -inst sse2 -inst mmx */
#pragma stack_alignment(16)
int printf(const char *, ...);
#ifdef __clang__
#undef __STDC_HOSTED__
#define __STDC_HOSTED__ 0
#include <xmmintrin.h>
#else
typedef __declspec(intrin_type) struct __m128 { float m128_f32[4]; } __m128;
__m128 _mm_set_ps(float, float, float, float);
__m128 _mm_set1_ps(float);
#endif

static unsigned bad(const void *p) { return (unsigned)p & 15; }

volatile float seed = 1.25f;
static int (*volatile hop)(int, int);

static int probe(int depth, int word)
{
    __m128 a = _mm_set_ps(seed, 2.0f, 3.0f, (float)depth);
    char c = (char)word;
    double d = depth * 0.5;
    __m128 b = _mm_set1_ps(seed * depth);
    int r = (int)bad(&a) + (int)bad(&b) * 3;
    if (depth > 0)
        r += hop(depth - 1, word + 1);
    return r * 7 + (int)(((float *)&a)[0] + ((float *)&a)[3] + ((float *)&b)[2] + d) + c;
}

/* calls whose argument words leave the callee's entry at each residue */
static int one(int a) { return hop(a, 1); }
static int two(int a, int b) { return hop(a, b); }
static int three(int a, int b, int c) { return hop(a, b + c); }

int main(void)
{
    hop = probe;
    printf("%d %d %d %d\n", probe(3, 0), one(2), two(4, 5), three(1, 2, 3));
    return 0;
}
