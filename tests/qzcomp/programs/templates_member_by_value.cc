// Member bodies of class templates that take or give their own class by
// value: results returned through the caller's storage (`*this` by value,
// an assignment giving a copy, a static maker), parameters copied in (by
// the caller's copy when the class has a copy constructor or a destructor,
// by value otherwise). Under the ISO template rules such bodies are read
// once where the class is defined; each instance returns and receives its
// own class as its own layout and copying rules decide.
extern "C" int printf(const char *, ...);

int live = 0, copies = 0;

template <class T> struct Pair {
    T a, b;
    Pair(T x, T y) : a(x), b(y) {}
    Pair self() const { return *this; }
    Pair swapped() const { Pair t(b, a); return t; }
    Pair with(const Pair &o) { a = o.a; b = o.b; return *this; }
    void take(Pair c) { a = c.b; b = c.a; c.a = 0; }
    T plus(Pair c) const { return c.a + a + c.b; }
    static Pair make(T v) { Pair p(v, v + v); return p; }
};

// A copy constructor and a destructor: copies go through the caller's
// storage, and every copy made is destroyed.
template <class T> struct Counted {
    T v;
    Counted(T x) : v(x) { ++live; }
    Counted(const Counted &o) : v(o.v) { ++live; ++copies; }
    ~Counted() { --live; }
    Counted operator=(const Counted &o) { v = o.v + 1; return *this; }
    Counted next() const { Counted c(v + 1); return c; }
    T add(Counted o) const { return v + o.v; }
};

// No copying rules of its own: an instance over a class with a destructor
// gets them from its member, one over `int` has none.
struct Tracked {
    int n;
    Tracked() : n(0) { ++live; }
    Tracked(const Tracked &o) : n(o.n + 100) { ++live; ++copies; }
    ~Tracked() { --live; }
};
template <class T> struct Holder {
    T item;
    int tag;
    Holder copy() const { return *this; }
    int tagOf(Holder h) const { return h.tag * 2 + tag; }
};

int main()
{
    Pair<int> p(1, 2), q(3, 4);
    Pair<int> s = p.self();
    printf("%d %d %d %d\n", s.a, s.b, p.swapped().a, p.with(q).b);
    p.take(q);
    printf("%d %d %d %d\n", p.a, p.b, q.a, p.plus(q));
    Pair<double> d = Pair<double>::make(1.25);
    printf("%g %g %g\n", d.a, d.b, d.swapped().self().a);
    {
        Counted<int> c(5), e(9);
        Counted<int> f = c.next();
        printf("%d %d\n", f.v, c.add(e));
        int assigned = (c = e).v;
        printf("%d %d\n", assigned, c.v);
        Counted<double> g(0.5);
        printf("%g %g\n", g.next().next().v, g.add(g));
    }
    printf("live %d copies %d\n", live, copies);
    live = copies = 0;
    {
        Holder<Tracked> h;
        h.item.n = 7;
        h.tag = 3;
        Holder<Tracked> k = h.copy();
        printf("%d %d %d\n", k.item.n, k.tag, h.tagOf(k));
        Holder<int> m;
        m.item = 4;
        m.tag = 5;
        printf("%d %d\n", m.copy().item, m.tagOf(m));
    }
    printf("live %d copies %d\n", live, copies);
    return 0;
}
