// Arrays of a class not yet complete where they are only declared: static
// members naming their own class, `extern` arrays of a class defined later,
// at file scope and in a namespace, and a class template's own.
extern "C" int printf(const char *, ...);

struct Point {
    int x, y;
    static Point corners[4];
    static const Point origin[1];
    int sum() const { return x + y; }
};
Point Point::corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const Point Point::origin[1] = {{7, 8}};

struct Later;
extern Later table[3];
struct Later { int v; char c; };
Later table[3] = {{1, 'a'}, {2, 'b'}, {3, 'c'}};

namespace shapes {
struct Edge;
extern Edge edges[2][2];
struct Edge { short from, to; };
Edge edges[2][2] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};
}

template <class T> struct Ring {
    T value;
    static Ring slots[3];
    static T total()
    {
        T t = T();
        for (int i = 0; i < 3; ++i)
            t += slots[i].value;
        return t;
    }
};
template <class T> Ring<T> Ring<T>::slots[3] = {{T(1)}, {T(2)}, {T(4)}};

int main()
{
    int s = 0;
    for (int i = 0; i < 4; ++i)
        s += Point::corners[i].sum() * (i + 1);
    printf("%d %d %d\n", s, Point::origin[0].sum(), int(sizeof Point::corners));
    printf("%d %c %d\n", table[2].v, table[1].c, int(sizeof table));
    printf("%d %d\n", shapes::edges[1][0].to, int(sizeof shapes::edges));
    printf("%d %g %d\n", Ring<int>::total(), Ring<double>::total(), int(sizeof Ring<char>::slots));
    return 0;
}
