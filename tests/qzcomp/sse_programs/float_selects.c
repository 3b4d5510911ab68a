/* Selects between float and double values by every relation, NaN operands
   among them, as conditional moves where the processor has them.
   extra-setting: -proc Pentium4 -inst sse2 -inst cmov
   extra-setting: -proc PIII -inst sse -inst cmov
   The optimizer's rewrite of ?: into statements is off, so that they reach
   the code generator. */
#pragma opt_prelinearize off
int printf(const char *, ...);

static float flt(float a, float b, float x, float y) { return a < b ? x : y; }
static float fgt(float a, float b, float x, float y) { return a > b ? x : y; }
static float fle(float a, float b, float x, float y) { return a <= b ? x : y; }
static float fge(float a, float b, float x, float y) { return a >= b ? x : y; }
static float feq(float a, float b, float x, float y) { return a == b ? x : y; }
static float fne(float a, float b, float x, float y) { return a != b ? x : y; }
static double dlt(double a, double b, double x, double y) { return a < b ? x : y; }
static double dge(double a, double b, double x, double y) { return a >= b ? x : y; }
static double dne(double a, double b, double x, double y) { return a != b ? x : y; }
static int ilt(float a, float b, int x, int y) { return a < b ? x : y; }
static int ine(double a, double b, int x, int y) { return a != b ? x : y; }
static double dmax(double a, double b) { return a > b ? a : b; }

typedef float (*FSel)(float, float, float, float);

int main(void)
{
    static const FSel fsel[] = {flt, fgt, fle, fge, feq, fne};
    volatile float zero = 0.0f;
    float v[] = {-1.5f, 2.0f, 2.0f, 0.0f};
    int i, j, k;
    v[3] = zero / zero;
    for (i = 0; i < 4; ++i)
        for (j = 0; j < 4; ++j) {
            printf("%d%d", i, j);
            for (k = 0; k < 6; ++k)
                printf(" %g", (double)fsel[k](v[i], v[j], 1.0f, 2.0f));
            printf(" | %g %g %g %d %d %g\n", dlt(v[i], v[j], 3.0, 4.0), dge(v[i], v[j], 3.0, 4.0),
                   dne(v[i], v[j], 3.0, 4.0), ilt(v[i], v[j], 5, 6), ine(v[i], v[j], 5, 6), dmax(v[i], v[j]));
        }
    return 0;
}
