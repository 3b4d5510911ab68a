// Member templates whose declarations begin with their own class's name:
// the name is the result's type there (by value, after `inline`, in a
// class template too), and a constructor template only when `(` follows.
extern "C" int printf(const char *, ...);

struct N {
    int v;
    template <class P> N f(P p);
    template <class P> inline N twice(P p) { N r; r.v = v * 2 + int(p); return r; }
    template <class P> N *self(P) { return this; }
};

template <class P> N N::f(P p)
{
    N r;
    r.v = v + int(p);
    return r;
}

struct K {
    int v;
    template <class P> K(P p) : v(int(p) * 10) {}
    template <class P> K g(P p) { return K(v + int(p)); }
};

template <class T> struct M {
    T y;
    template <class P> M f(P p) { M r; r.y = y + T(p); return r; }
    template <class P> M h(P p);
};

template <class T> template <class P> M<T> M<T>::h(P p)
{
    M r;
    r.y = y * T(p);
    return r;
}

extern "C" int main()
{
    N n;
    n.v = 3;
    printf("N: %d %d %d\n", n.f(4).v, n.f(2.5).v, n.twice('\1').v);
    printf("N self: %d\n", n.self(0) == &n);
    K k(2);
    printf("K: %d %d\n", k.v, k.g(5).v);
    M<int> m;
    m.y = 6;
    printf("M: %d %d\n", m.f(1).y, m.h(3).y);
    M<double> d;
    d.y = 1.5;
    printf("M<double>: %.2f %.2f\n", d.f(2).y, d.h(4).y);
    return 0;
}
