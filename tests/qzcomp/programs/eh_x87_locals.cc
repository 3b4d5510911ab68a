/* Floating locals kept on the x87 stack in a function whose object has a
   destructor, under either exception model: the destructor runs on the way
   out and when an exception from a callee passes through; a switch through
   a table picks the result. */
extern "C" int printf(const char *, ...);

struct Count {
    double *total;
    ~Count() { *total += 1; }
};

static double data[8] = {1.5, -2.25, 3.0, 0.5, 7.75, -1.0, 2.0, 4.5};

static void check(double v)
{
    if (v > 60)
        throw 7;
}

static double kept(int n, double *total)
{
    Count c = {total};
    double s = 0, p = 1;
    int i;
    for (i = 0; i < n; ++i) {
        s += data[i & 7];
        p *= 1.25;
        check(s * p);
    }
    switch (n) {
    case 0: s += 1; break;
    case 1: s -= 2; break;
    case 2: s *= 3; break;
    case 3: s /= 2; break;
    case 4: s += p; break;
    case 5: s -= p; break;
    }
    return s + p;
}

int main()
{
    double total = 0;
    int caught = 0, n;
    for (n = 0; n < 12; ++n) {
        try {
            printf("%d %.4f\n", n, kept(n, &total));
        } catch (int e) {
            caught += e;
        }
    }
    printf("%.1f %d\n", total, caught);
    return 0;
}
