// Variable-length arrays whose element type or bound depends on the
// parameters, in function templates and members of class templates read
// where they are defined.
// qz-flags: -iso_templates on
extern "C" int printf(const char *, ...);
#pragma c99 on

struct Point {
    int x;
    double y;
};

template <class T> T fill(int i) { return T(i * 3 + 1); }
template <> Point fill<Point>(int i)
{
    Point p = {i, i * 0.5};
    return p;
}
double weigh(char c) { return c; }
double weigh(int i) { return i; }
double weigh(double d) { return d; }
double weigh(const Point &p) { return p.x + p.y; }

// Elements of a parameter's type; the array's size in bytes.
template <class T> double elements(int n)
{
    T t[n];
    for (int i = 0; i < n; ++i)
        t[i] = fill<T>(i);
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += weigh(t[i]);
    return s * 1000 + double(sizeof(t));
}

// A bound naming a non-type parameter beside a run-time one, and rows of
// a parameter's type and a non-type parameter's length.
template <int N> int scaled(int n)
{
    int a[n * N];
    for (int i = 0; i < n * N; ++i)
        a[i] = i;
    return int(sizeof(a)) * 100 + a[n * N - 1];
}

template <class T, int N> double rows(int n)
{
    T m[n][N];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < N; ++c)
            m[r][c] = fill<T>(r * N + c);
    double s = double(sizeof(m)) * 1000 + double(sizeof(m[0]));
    for (int r = 0; r < n; ++r)
        s += weigh(m[r][N - 1]);
    return s;
}

// Arrays made in each round of a loop, left by `break`, `continue` and
// `return` in their round.
template <class T> int firstAbove(int n, T limit)
{
    for (int round = 1; round <= 4; ++round) {
        T v[n * round];
        for (int i = 0; i < n * round; ++i)
            v[i] = T(i * round);
        if (round == 2)
            continue;
        for (int i = 0; i < n * round; ++i)
            if (v[i] > limit)
                return round * 100 + i;
        if (round == 3)
            break;
    }
    return -1;
}

// A run-time bound inside a bound the parameters give, and an array made
// again where a jump goes back to before it.
template <int N, class T> int cols(int n)
{
    T m[N][n];
    T k[2][n][N];
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < n; ++c)
            m[r][c] = T(r * 10 + c);
    return int(sizeof(m)) * 1000 + int(sizeof(m[0])) * 10 + int(m[N - 1][n - 1]) + int(sizeof(k));
}

template <class T> int again(int n)
{
    int rounds = 0, s = 0;
top:
    T a[n + rounds];
    a[0] = T(rounds);
    s += int(sizeof(a)) + int(a[0]);
    if (++rounds < 3)
        goto top;
    return s;
}

template <class T> struct Table {
    int width;
    int sum(int n) const
    {
        T cells[n][2];
        for (int i = 0; i < n; ++i) {
            cells[i][0] = T(i * width);
            cells[i][1] = T(i + width);
        }
        int s = int(sizeof(cells));
        for (int i = 0; i < n; ++i)
            s += int(cells[i][0]) + int(cells[i][1]);
        return s;
    }
};

int main()
{
    printf("%g %g %g %g\n", elements<char>(5), elements<int>(4), elements<double>(3), elements<Point>(2));
    printf("%d %d\n", scaled<3>(4), scaled<1>(7));
    printf("%g %g %g\n", rows<char, 3>(2), rows<double, 2>(3), rows<Point, 1>(2));
    printf("%d %d %d\n", firstAbove(4, 5), firstAbove(2, 2.5), firstAbove(3, 100));
    Table<int> ti = {3};
    Table<double> td = {2};
    printf("%d %d\n", ti.sum(4), td.sum(2));
    printf("%d %d %d %d\n", cols<3, int>(4), cols<2, char>(5), again<int>(2), again<double>(1));
    return 0;
}
