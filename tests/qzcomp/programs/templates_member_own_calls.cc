// Member bodies of class templates that call members taking or giving
// their class behind a reference or pointer (`same(o)`, `same(*this)`,
// `sumWith(this)`), and members returning `*this` by reference or `this`.
// Under the ISO template rules such bodies are read once where the class is
// defined; each calls its instance's own members, passing the same
// addresses, also on what such a call returns (`bump().bump()`,
// `self()->b`). Operators whose other operand
// depends on the parameters (`*this == o`, `o < *this`, `*this = o`,
// `*this + o`) are resolved in each instance, for its own object.
extern "C" int printf(const char *, ...);

template <class T> struct V;
template <class T> bool operator<(const V<T> &x, const V<T> &y) { return x.a < y.a; }
template <class T> struct V {
    T a;
    int assigned;
    V(T x) : a(x), assigned(0) {}
    V(const V &o) : a(o.a), assigned(o.assigned) {}
    V &operator=(const V &o)
    {
        a = o.a;
        assigned = o.assigned + 1;
        return *this;
    }
    V operator+(const V &o) const { return V(a + o.a); }
    V operator-() const { return V(-a); }
    bool operator==(const V &o) const { return a == o.a; }
    bool mirror(const V &o) const { return o == *this; }
    bool itself() const { return *this == *this; }
    bool less(const V &o) const { return *this < o; }
    bool more(const V &o) const { return o < *this; }
    T plus(const V &o) const { return (*this + o).a; }
    void take(const V &o) { *this = o; }
    T negated(const V &o) const { return (-o).a + a; }
};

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
    V<int> x(3), y(5), z(3);
    int m1 = x.mirror(z), m2 = x.mirror(y), it = x.itself(), l = x.less(y), mo = x.more(y);
    int plus = x.plus(y), neg = x.negated(y);
    x.take(y);
    printf("%d %d %d %d %d %d %d %d %d\n", m1, m2, it, l, mo, plus, neg, x.a, x.assigned);
    V<double> vd(0.5), ve(1.25);
    int dl = vd.less(ve);
    double dp = vd.plus(ve);
    vd.take(ve);
    printf("%d %g %g %d\n", dl, dp, vd.a, vd.assigned);
    return 0;
}
