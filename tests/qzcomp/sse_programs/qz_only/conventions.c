/* Results of the SSE conventions come back in XMM0 where the unit is on
   (__ssecall: float; __sse2call: float and double), in ST0 otherwise; a
   value the x87 computed goes to XMM0 through memory. Built by qzcomp only:
   clang has none of these conventions. */
int printf(const char *, ...);

float __ssecall fs(float a) { return a * 2.5f; }
double __sse2call ds(double a, double b) { return a / b; }
float __sse2call fs2(float a) { return a - 0.25f; }
double __ssecall dstack(double a) { return a + 1; }
float __ssecall viaX87(float a) { return (float)((long double)a * 3); }
static float __ssecall unused(float a) { return a; }

/* XMM4..XMM7 are the caller's under these conventions: a callee whose value
   lives across a call works through XMM7 and gives it back as it was. */
float __ssecall half(float a) { return a * 0.5f; }
float __ssecall across(float a) { return a * 3.0f + half(a); }
static void keepsXMM7(void)
{
    static float kept = 7.5f, arg = 2.0f, got, back;
    __asm {
        movss xmm7, kept
        push arg
        call across
        add esp, 4
        movss got, xmm0
        movss back, xmm7
    }
    printf("%g %g\n", (double)got, (double)back);
}

int main(void)
{
    volatile float x = 1.75f;
    volatile double y = 3.0;
    float s = fs(x) + fs2(x);
    double t = ds(y, 7.0) + dstack(y);
    unused(x);
    printf("%a %a %a %a\n", (double)s, t, (double)viaX87(x), ds(fs(x), fs2(x)));
    keepsXMM7();
    return 0;
}
