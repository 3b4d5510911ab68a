// Function templates whose parameters and results are of a parameter's
// type, instantiated with a class that has a copy constructor and a
// destructor (passed through the caller's copy, returned through the
// caller's storage) and with a plain structure. Under the ISO template
// rules the bodies are read once where the templates are defined; each
// instance reads its parameters through the address it is given and
// builds its result where the caller asks for it.
extern "C" int printf(const char *, ...);

int live = 0, copies = 0;

struct Counted {
    int v;
    Counted(int x) : v(x) { ++live; }
    Counted(const Counted &o) : v(o.v + 1) { ++live; ++copies; }
    ~Counted() { --live; }
};
struct Plain {
    int a, b, c;
};

template <class T> T same(T x) { return x; }
template <class T> T pick(T x, T y, bool first)
{
    if (first)
        return x;
    T z = y;
    return z;
}
template <class T> int field(T x) { return x.v * 2; }
template <class T> T made(int n) { return T(n); }
template <class T> void bump(T x, int *out)
{
    x.v += 5;
    *out = x.v;
}

int main()
{
    {
        Counted a(1), b(10);
        Counted c = same(a);
        Counted d = pick(a, b, false);
        Counted e = pick(a, b, true);
        int f = field(b);
        Counted g = made<Counted>(7);
        int out = 0;
        bump(a, &out);
        printf("%d %d %d %d %d %d %d\n", c.v, d.v, e.v, f, g.v, out, a.v);
        Plain p = {1, 2, 3};
        Plain q = same(p);
        printf("%d %d\n", q.c, pick(p, q, true).b);
    }
    printf("live %d copies %d\n", live, copies);
    return 0;
}
