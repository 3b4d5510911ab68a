/* Locals of disjoint blocks, which optimized code lets share frame bytes,
   beside locals whose lifetimes overlap: each must keep its own value. */
int printf(const char *, ...);

struct pair { double x, y; };

static double blocks(int n) {
    double r = 0;
    { double a = n * 2.0; r += a * a; }
    { double b = n * 3.0; r += b / 2; }
    { float c = n + 0.5f; r -= c; }
    { long long d = n; d *= d * 1000003LL; r += (double)(d % 9973); }
    { struct pair p; p.x = n; p.y = r; r = p.x * 0.5 + p.y; }
    { char text[16]; int k; for (k = 0; k < 15; ++k) text[k] = (char)('a' + (n + k) % 26); text[15] = 0; r += text[3]; }
    return r;
}

/* A block local read on the next iteration before it is written again
   lives across the loop; one written first in each iteration does not. */
static double loops(int n) {
    double carried = 1.0, sum = 0;
    int i;
    for (i = 0; i < n; ++i) {
        double fresh = i * 0.25;
        { double t = carried * 1.5; carried = t - fresh; }
        { double u = fresh + carried; sum += u; }
    }
    return sum + carried;
}

static double cases(int which, double v) {
    double out = 0;
    switch (which) {
    case 0: { double a = v * v; out = a + 1; break; }
    case 1: { double b = v / 3; out = b - 1; break; }
    case 2: { long long c = (long long)v; out = (double)(c * c); break; }
    default: { double d = -v; out = d; break; }
    }
    return out;
}

int main(void) {
    int i;
    double total = 0;
    for (i = 0; i < 4; ++i)
        total += cases(i, i + 2.5);
    printf("%.3f %.3f %.3f\n", blocks(7), loops(20), total);
    return 0;
}
