/* Floating variables that live in XMM registers: accumulators around loops
   (nested, entered at their test, left by break, restarted by continue or a
   backward goto), a value the loop's tail does not mention but its head
   reads, values live across calls, arguments read in loops, eight variables
   at once, and variables beside a long double, which the x87 keeps. */
int printf(const char *, ...);

static double da[24 * 24], db[24 * 24], dc[24 * 24];
static float fa[300], fb[300];
static volatile int zero;

static double dmatmul(void)
{
    int i, j, k;
    for (i = 0; i < 24; ++i)
        for (j = 0; j < 24; ++j) {
            double s = 0;
            for (k = 0; k < 24; ++k)
                s += da[i * 24 + k] * db[k * 24 + j];
            dc[i * 24 + j] = s;
        }
    return dc[25] + dc[24 * 24 - 1];
}

static float fdot(int reps)
{
    float s = 0;
    int r, i;
    for (r = 0; r < reps; ++r)
        for (i = 0; i < 300; ++i)
            s += fa[i] * fb[i];
    return s;
}

/* `prev` is read at the top of each pass and written before its end; the
   temporaries after that write must not take its register. */
static double carried(int n)
{
    double prev = 0.5, acc = 0;
    int i;
    for (i = 0; i < n; ++i) {
        double t = prev * 1.25 + i;
        prev = t / 3.0;
        acc += (t - 1.0) * (t + 2.0) / (t * t + 7.0);
    }
    return acc + prev;
}

static float early(const float *v, int n, float limit)
{
    float s = 0, m = 1;
    int i = 0;
    while (i < n) {
        float x = v[i++];
        if (x < 0)
            continue;
        s += x * m;
        m *= 0.75f;
        if (s > limit)
            break;
    }
    return s + m;
}

static double jumps(int n)
{
    double x = 1, y = 0;
    int i = 0;
again:
    y += x / (i + 1);
    x *= -0.5;
    if (++i < n)
        goto again;
    return y;
}

static double noop(double v) { return v + zero; }

/* The accumulator lives across a call inside the loop. */
static double across_calls(int n)
{
    double s = 0.25, p = 1;
    int i;
    for (i = 1; i <= n; ++i) {
        s += noop(p / i);
        p *= 1.5;
    }
    return s * p;
}

static double scaled(double k, float f, int n)
{
    double s = 0;
    int i;
    for (i = 0; i < n; ++i)
        s += k * i - f;
    return s + k;
}

static double many(int n)
{
    double a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
    int i;
    for (i = 0; i < n; ++i) {
        a += b * 0.5;
        b -= c * 0.25;
        c += d / 8;
        d -= e * 0.125;
        e += f / 16;
        f -= g * 0.0625;
        g += h / 32;
        h -= a * 0.03125;
    }
    return a + b + c + d + e + f + g + h;
}

static double with_long_double(int n)
{
    long double q = 1;
    float f = 1;
    double d = 0;
    int i;
    for (i = 0; i < n; ++i) {
        f = f * 1.5f + 0.25f;
        q = q * 2;
        d += f;
    }
    return d + (double)q;
}

static float selects(int n)
{
    float lo = 1e30f, hi = -1e30f;
    int i;
    for (i = 0; i < n; ++i) {
        float x = fa[i] - fb[i] * 10;
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    return hi - lo;
}

int main(void)
{
    int i;
    float v[8] = {1, -2, 3, 4, -5, 6, 7, 8};
    for (i = 0; i < 24 * 24; ++i) {
        da[i] = i * 0.5;
        db[i] = 1.0 / (i + 1);
    }
    for (i = 0; i < 300; ++i) {
        fa[i] = i * 0.25f;
        fb[i] = 1.0f / (i + 1);
    }
    printf("matmul %a\n", dmatmul());
    printf("dot %a %a\n", (double)fdot(1), (double)fdot(3));
    printf("carried %a %a\n", carried(0), carried(37));
    printf("early %a %a %a\n", (double)early(v, 8, 100), (double)early(v, 8, 5), (double)early(v, 0, 1));
    printf("jumps %a %a\n", jumps(1), jumps(30));
    printf("calls %a %a\n", across_calls(0), across_calls(12));
    printf("scaled %a %a\n", scaled(0.3, 1.1f, 0), scaled(0.3, 1.1f, 17));
    printf("many %a\n", many(19));
    printf("long double %a\n", with_long_double(11));
    printf("selects %a\n", (double)selects(300));
    return 0;
}
