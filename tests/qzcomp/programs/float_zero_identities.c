/* Products and sums with a floating zero are computed, not folded: a
   negative value times zero is -0, an infinity times zero a NaN, and
   -0 plus 0 is +0. */
int printf(const char *, ...);

static double times0(double a) { return a * 0; }
static double zeroTimes(double a) { return 0.0 * a; }
static double plus0(double a) { return a + 0.0; }
static double zeroPlus(double a) { return 0.0 + a; }
static double minus0(double a) { return a - 0.0; }
static double zeroMinus(double a) { return 0.0 - a; }
static float ftimes0(float a) { return a * 0.0f; }

static int isNaN(double v) { return v != v; }
static int signOf(double v) { return v < 0 || (v == 0 && 1 / v < 0) ? -1 : 1; }

int main(void)
{
    volatile double big = 1e308;
    double inf = big * 10.0, negZero = -0.0, values[6] = {-1.5, 2.0, 0.0, -0.0};
    int i;
    values[4] = inf;
    values[5] = -inf;
    for (i = 0; i < 6; ++i) {
        double v = values[i];
        printf("%d: %d %d | %d %d | %d %d | %d %d | %d %d | %d %d | %d %d\n", i, isNaN(times0(v)),
               signOf(times0(v)), isNaN(zeroTimes(v)), signOf(zeroTimes(v)), isNaN(plus0(v)), signOf(plus0(v)),
               isNaN(zeroPlus(v)), signOf(zeroPlus(v)), isNaN(minus0(v)), signOf(minus0(v)), isNaN(zeroMinus(v)),
               signOf(zeroMinus(v)), isNaN(ftimes0((float)v)), signOf(ftimes0((float)v)));
    }
    printf("%d\n", signOf(negZero + 0.0));
    return 0;
}
