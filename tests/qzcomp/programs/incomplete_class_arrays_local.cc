// Arrays of classes not complete where a block declares them: `extern`
// arrays of a class defined after the function, of a class template's
// instance made later, of a local class completed further down the block;
// and local arrays of instances that the declaration itself first needs.
extern "C" int printf(const char *, ...);

struct Later;
template <class T> struct Cell;

int firstOfLater()
{
    extern Later rows[3];
    Later *first = rows;
    return first != 0;
}

struct Later { int v; short s; };
Later rows[3] = {{4, 5}, {6, 7}, {8, 9}};

int sumOfLater()
{
    extern Later rows[3];
    int t = 0;
    for (int i = 0; i < 3; ++i)
        t += rows[i].v * rows[i].s;
    return t + int(sizeof rows);
}

template <class T> struct Cell { T value; char tag; };
Cell<double> cells[2] = {{1.5, 'a'}, {2.25, 'b'}};

double cellTotal()
{
    extern Cell<double> cells[2];
    return cells[0].value + cells[1].value + cells[1].tag;
}

template <class T> struct Pair { T a, b; T sum() const { return a + b; } };

template <class T> struct Grid {
    T corner;
    // The instance of another argument is made by this body, not by the
    // class's own instantiation.
    T spread() const
    {
        Pair<T> p[2][2];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                p[i][j].a = corner + T(i), p[i][j].b = T(j);
        return p[1][1].sum() * T(sizeof p / sizeof p[0][0]);
    }
};

int main()
{
    printf("%d %d\n", firstOfLater(), sumOfLater());
    printf("%g\n", cellTotal());
    Pair<long> q[3] = {{1, 2}, {3, 4}, {5, 6}};
    static Pair<short> r[2] = {{7, 8}, {9, 10}};
    printf("%ld %d %d\n", q[2].sum(), r[1].sum(), int(sizeof q + sizeof r));
    Grid<int> g = {5};
    Grid<double> h = {0.5};
    printf("%d %g\n", g.spread(), h.spread());
    struct Local;
    extern int localCount;
    struct Local { int n; };
    Local ls[2] = {{localCount}, {2}};
    printf("%d\n", ls[0].n + ls[1].n + int(sizeof ls));
    return 0;
}

int localCount = 40;
