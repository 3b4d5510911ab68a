// Brace lists with designators in function templates whose bodies are read
// where they are defined: indices and ranges, values that go on after a
// designator, nested lists, elements of a parameter type, and indices the
// template's arguments give.
// qz-flags: -iso_templates on
extern "C" int printf(const char *, ...);
#pragma gcc_extensions on

template <class T> int digits(T v)
{
    int w[5] = { [1] = (int)v, [3] = 7, (int)(v * 2) };
    T u[4] = { [2] = v, [0 ... 1] = 1 };
    int m[3][3] = { [1] = { [2] = (int)v, [0] = 4 }, { 8 } };
    int s = 0;
    for (int i = 0; i < 5; ++i)
        s = s * 10 + w[i];
    for (int i = 0; i < 4; ++i)
        s += int(u[i] * 100);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s += m[i][j] * (i * 3 + j + 1);
    return s;
}

template <int N> int placed()
{
    int w[4] = { [N] = 9, [N - 1] = 5 };
    return w[0] * 1000 + w[1] * 100 + w[2] * 10 + w[3];
}

template <int L, int H> int ranged(int v)
{
    int w[6] = { [L ... H] = v, [H + 1] = sizeof(w) };
    int s = 0;
    for (int i = 0; i < 6; ++i)
        s = s * 100 + w[i];
    return s;
}

int main()
{
    printf("%d %d\n", digits(3), digits(2.5));
    printf("%d %d\n", placed<1>(), placed<3>());
    printf("%d %d\n", ranged<0, 2>(7), ranged<2, 4>(3));
    return 0;
}
