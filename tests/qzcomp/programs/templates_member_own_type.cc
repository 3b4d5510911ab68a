// Member bodies of class templates that name their class as a type:
// locals of the class's type, copy constructors and members taking the
// class by reference or pointer. Under the ISO template rules such bodies
// are read once where the class is defined, the class's name read as the
// class named with its own parameters, which each instance makes itself.
extern "C" int printf(const char *, ...);
template <class T> struct Pair {
    T a, b;
    int copies;
    Pair(T x, T y) : a(x), b(y), copies(0) {}
    Pair(const Pair &o) : a(o.a), b(o.b), copies(o.copies + 1) {}
    Pair &operator=(const Pair &o) { a = o.a; b = o.b; copies = o.copies + 10; return *this; }
    bool same(const Pair &o) const { return a == o.a && b == o.b; }
    T sumWith(const Pair *o) const { return a + b + o->a + o->b; }
    Pair *self() { Pair *p = this; return p; }
    T swapped() const { Pair t(b, a); Pair u(t); return u.a - u.b + T(u.copies); }
    void assignFrom(const Pair &o) { Pair tmp(o.b, o.a); *this = tmp; }
    Pair &bump() { ++a; return *this; }
};
int main()
{
    Pair<int> p(1, 2), q(1, 2), r(5, 7);
    Pair<double> d(0.5, 1.5);
    printf("%d %d %d %g\n", p.same(q), p.same(r), p.sumWith(&r), d.sumWith(&d));
    printf("%d %g %d\n", p.self()->b, d.swapped(), r.swapped());
    p.assignFrom(r);
    printf("%d %d %d %d\n", p.a, p.b, p.copies, p.bump().bump().a);
    Pair<int> c(p);
    printf("%d %d\n", c.copies, c.self() == &c);
    return 0;
}
