// Variable-length arrays in function templates whose bodies are read where
// they are defined: arrays whose bound the call gives, their sizes, arrays
// of rows, arrays declared in loops and left early.
// qz-flags: -iso_templates on
extern "C" int printf(const char *, ...);
#pragma c99 on

template <class T> int sum(int n, T step)
{
    int a[n];
    for (int i = 0; i < n; ++i)
        a[i] = int(i * step);
    int s = int(sizeof(a));
    for (int *p = a; p != a + n; ++p)
        s += *p;
    return s;
}

template <class T> T grid(int rows, T seed)
{
    int m[rows][3];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = r * 10 + c;
    T total = seed + T(sizeof(m) / sizeof(m[0]));
    for (int r = 0; r < rows; ++r)
        total += T(m[r][2]);
    return total;
}

template <class T> int firstAbove(int n, T limit)
{
    for (int round = 1; round <= 3; ++round) {
        int v[n * round];
        for (int i = 0; i < n * round; ++i)
            v[i] = i * round;
        for (int i = 0; i < n * round; ++i)
            if (T(v[i]) > limit)
                return round * 100 + i;
    }
    return -1;
}

int main()
{
    printf("%d %d\n", sum(4, 2), sum(5, 1.5));
    printf("%d %g\n", grid(3, 1), grid(2, 0.5));
    printf("%d %d %d\n", firstAbove(4, 5), firstAbove(2, 2.5), firstAbove(3, 100));
    return 0;
}
