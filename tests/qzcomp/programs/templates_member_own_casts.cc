// Member bodies of class templates that make objects of their class by
// name: functional casts with and without arguments (`C(x, y)`, `C(x)`,
// `C()`), temporaries of a class the template declares, and `new C`,
// `new C(x)`. Under the ISO template rules such bodies are read once where
// the class is defined; each names the instance's own class, so each makes,
// copies and destroys objects of the instance's layout.
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
extern "C" int printf(const char *, ...);
void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }

int live = 0, made = 0;

template <class T> struct Pair {
    T a, b;
    Pair() : a(), b() {}
    Pair(T x, T y) : a(x), b(y) {}
    Pair(T x) : a(x), b(x + x) {}
    T swapped() const { return Pair(b, a).a; }
    T empty() const { return Pair().a + a; }
    T single() const { return Pair(b).b; }
    Pair sum(const Pair &o) const { return Pair(a + o.a, b + o.b); }
    T fresh() const { Pair *p = new Pair(a, b); T r = p->b; delete p; return r; }
    T freshEmpty() const { Pair *p = new Pair; T r = p->b + a; delete p; return r; }
    T freshSingle() const { Pair *p = new Pair(a); T r = p->b; delete p; return r; }
};

// Temporaries with a destructor, of the class and of a class it declares.
template <class T> struct Counted {
    T v;
    Counted(T x) : v(x) { ++live; ++made; }
    Counted() : v() { ++live; ++made; }
    Counted(const Counted &o) : v(o.v) { ++live; ++made; }
    ~Counted() { --live; }
    T temporaries() const { return Counted(v + 1).v + Counted().v; }
    struct Inner {
        T w;
        Inner(T x) : w(x + x) {}
    };
    T inner() const { return Inner(v).w; }
};

int main()
{
    Pair<int> p(1, 2);
    int r1 = p.swapped(), r0 = p.empty(), rx = p.single();
    int f = p.fresh(), f0 = p.freshEmpty(), f1 = p.freshSingle();
    printf("%d %d %d %d %d %d\n", r1, r0, rx, f, f0, f1);
    Pair<double> d(0.25, 1.5);
    Pair<double> e = d.sum(d);
    double dx = d.single(), df = d.freshSingle();
    printf("%g %g %g %g %g\n", e.a, e.b, d.swapped(), dx, df);
    {
        Counted<int> c(4);
        int t = c.temporaries(), in = c.inner();
        Counted<double> h(0.5);
        double ht = h.temporaries(), hin = h.inner();
        printf("%d %d %g %g\n", t, in, ht, hin);
    }
    printf("live %d made %d\n", live, made);
    return 0;
}
