// Constructors, destructors and conversion functions of class templates:
// member and base initializers that use the parameters, reference and const
// members, members and bases of class type, out-of-class constructors, and
// a constructor of an instance that gains a virtual base through its
// argument (it takes the most-derived flag the template's own body lacks).
// Under the ISO template rules these bodies are read once where the class
// is defined and each instance's initializers are built from that reading.
extern "C" int printf(const char *, ...);

struct Tracer {
    int id;
    Tracer(int i) : id(i) { printf("Tracer(%d)\n", id); }
    ~Tracer() { printf("~Tracer(%d)\n", id); }
};

template <class T> struct Box {
    T v;
    const int k;
    int &r;
    int n;
    Tracer t;
    Box(T x, int &ref) : v(x), k(3), r(ref), t(int(x) + 10) { n = 7; }
    ~Box() { printf("~Box %d %d\n", int(v), n); }
    operator T() const { return v + 1; }
    T get() const { return v; }
};

template <class T> struct Pair : Box<T> {
    T w;
    Pair(T a, T b, int &ref) : Box<T>(a, ref), w(b) {}
};

template <class T> struct Out {
    T a;
    T b[3];
    Out(T x);
    Out(T x, T y);
    ~Out();
};
template <class T> Out<T>::Out(T x) : a(x * 2) { b[0] = b[1] = b[2] = x; }
template <class T> Out<T>::Out(T x, T y) : a(x + y), b() {}
template <class T> Out<T>::~Out() { printf("~Out %d\n", int(a)); }

// The initializers run in declaration order whatever order they are
// written in.
template <class T> struct Order {
    T first, second;
    Order(T x) : second(x + 1), first(x) {}
};

struct V {
    int v;
    V() : v(9) {}
};
struct Mid : virtual V {
    int m;
    Mid() : m(4) {}
};
template <class B> struct Over : B {
    int o;
    Over() : B() { o = 5; }
};

template <class B> struct Wrap : B {
    Wrap(int tag) : B() { printf("Wrap %d\n", tag); }
};

template <class T> struct Counted {
    static int live;
    Counted() { ++live; }
    Counted(const Counted &) { ++live; }
    ~Counted() { --live; }
};
template <class T> int Counted<T>::live = 0;

int main()
{
    int z = 5;
    {
        Box<int> b(4, z);
        Box<double> d(2.5, z);
        int i = b;
        printf("%d %d %d %d %d %d\n", b.get(), b.k, b.r, b.n, i, b.t.id);
        printf("%g %d\n", double(d), d.t.id);
        z = 6;
        printf("%d %d\n", b.r, d.r);
        Pair<int> p(1, 2, z);
        printf("%d %d %d\n", p.v, p.w, p.k);
        Out<int> o(21);
        Out<long> q(3, 4);
        printf("%d %d %d %ld %ld\n", o.a, o.b[0], o.b[2], q.a, q.b[1]);
        Order<int> ord(7);
        printf("%d %d\n", ord.first, ord.second);
        Over<Mid> om;
        Over<V> ov;
        printf("%d %d %d %d %d\n", om.v, om.m, om.o, ov.v, ov.o);
        Wrap<Mid> wm(5);
        Wrap<V> wv(2);
        printf("%d %d %d\n", wm.v, wm.m, wv.v);
        {
            Counted<int> c1, c2(c1);
            Counted<char> c3;
            printf("%d %d\n", Counted<int>::live, Counted<char>::live);
        }
        printf("%d %d\n", Counted<int>::live, Counted<char>::live);
    }
    return 0;
}
