// Variable-length arrays whose element type a template parameter or a
// typedef names (`T t[n]`): the statement is a declaration, not a call.
extern "C" int printf(const char *, ...);
#pragma c99 on

typedef short Cell;

template <class T> T total(int n, T step)
{
    T t[n];
    for (int i = 0; i < n; ++i)
        t[i] = T(i) * step;
    T s = T(sizeof(t) / sizeof(T));
    for (int i = 0; i < n; ++i)
        s += t[i];
    return s;
}

template <class T> int rows(int n)
{
    T m[n][2];
    for (int r = 0; r < n; ++r) {
        m[r][0] = T(r);
        m[r][1] = T(r * 3);
    }
    return int(sizeof(m)) + int(m[n - 1][1]);
}

int cells(int n)
{
    Cell c[n];
    for (int i = 0; i < n; ++i)
        c[i] = Cell(i * i);
    return int(sizeof(c)) * 100 + c[n - 1];
}

int main()
{
    printf("%d %g %d\n", total(4, 2), total(3, 0.5), int(total<char>(5, 1)));
    printf("%d %d\n", rows<int>(3), rows<double>(2));
    printf("%d %d\n", cells(1), cells(6));
    return 0;
}
