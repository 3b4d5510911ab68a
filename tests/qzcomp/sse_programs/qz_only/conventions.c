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

int main(void)
{
    volatile float x = 1.75f;
    volatile double y = 3.0;
    float s = fs(x) + fs2(x);
    double t = ds(y, 7.0) + dstack(y);
    unused(x);
    printf("%a %a %a %a\n", (double)s, t, (double)viaX87(x), ds(fs(x), fs2(x)));
    return 0;
}
