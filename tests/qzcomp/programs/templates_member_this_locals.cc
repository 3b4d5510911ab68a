// Member bodies of class templates that initialise locals from `this` or
// from the object it points to: a pointer to the class, a reference, a copy
// made by `=` or in parentheses. Under the ISO template rules such bodies
// are read once where the class is defined; each local takes the
// instance's own type and is initialised from the instance's object.
extern "C" int printf(const char *, ...);

int copies = 0;

template <class T> struct Pair {
    T a, b;
    Pair(T x, T y) : a(x), b(y) {}
    Pair *me() { Pair *p = this; return p; }
    const Pair *constMe() const { const Pair *p(this); return p; }
    T copySum() const { Pair c = *this; c.a += 1; return c.a + c.b + a; }
    T copied() const { Pair c(*this); return c.b; }
    T throughRef() { Pair &r = *this; r.a = 9; return a; }
    void *erased() { void *v = this; return v; }
};

// A copy constructor: copies from `*this` call it.
template <class T> struct Counted {
    T v;
    Counted(T x) : v(x) {}
    Counted(const Counted &o) : v(o.v + 1) { ++copies; }
    T later() const { Counted c = *this; Counted d(c); return d.v; }
};

int main()
{
    Pair<int> p(1, 2);
    int sum = p.copySum();
    int second = p.copied();
    int set = p.throughRef();
    printf("%d %d %d %d %d %d\n", p.me() == &p, p.constMe() == &p, p.erased() == &p, sum, second, set);
    Pair<double> d(0.5, 1.5);
    double dsum = d.copySum();
    printf("%d %g %g\n", d.me() == &d, dsum, d.copied());
    Counted<int> c(3);
    Counted<char> k('a');
    int later = c.later();
    char klater = k.later();
    printf("%d %c %d\n", later, klater, copies);
    return 0;
}
