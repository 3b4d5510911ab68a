// Member bodies of class templates that call members taking or giving
// their class behind a reference or pointer (`same(o)`, `same(*this)`,
// `sumWith(this)`), and members returning `*this` by reference or `this`.
// Under the ISO template rules such bodies are read once where the class is
// defined; each calls its instance's own members, passing the same
// addresses. Calls on what such a call returns (`bump().bump()`,
// `self()->b`) and operators applied to `*this` are read again per instance.
extern "C" int printf(const char *, ...);

template <class T> struct Pair {
    T a, b;
    Pair(T x, T y) : a(x), b(y) {}
    bool same(const Pair &o) const { return a == o.a && b == o.b; }
    bool differs(const Pair &o) const { return !same(o); }
    bool selfSame() const { return same(*this); }
    Pair &bump()
    {
        ++a;
        return *this;
    }
    Pair &twice() { return bump().bump(); }
    T sumWith(const Pair *o) const { return a + b + o->a + o->b; }
    T selfSum() const { return sumWith(this); }
    bool operator==(const Pair &o) const { return same(o); }
    bool operator!=(const Pair &o) const { return !(*this == o); }
    Pair *self() { return this; }
    T viaSelf() { return self()->b; }
};

int main()
{
    Pair<int> p(1, 2), q(1, 2), r(3, 4);
    int d1 = p.differs(q), d2 = p.differs(r), s = p.selfSame(), ne = p != r, ne2 = p != q;
    int t = p.twice().a, ss = r.selfSum(), vs = r.viaSelf(), bumped = r.bump().a;
    printf("%d %d %d %d %d %d %d %d %d\n", d1, d2, s, ne, ne2, t, ss, vs, bumped);
    Pair<double> e(0.5, 1.5), f(0.5, 1.5);
    int de = e.differs(f), nd = e != f, self = e.self() == &e;
    double es = e.selfSum(), et = e.twice().a;
    printf("%d %d %d %g %g\n", de, nd, self, es, et);
    return 0;
}
