// Inline functions whose results come back through a hidden pointer, inline
// constructors and calls under the null check of a new expression or a
// pointer conversion, and returned values read after the arguments are
// bound: each expanded where the build expands it, with the output of the
// build that calls them.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }

struct P {
    int x, y, z;
};
inline P make(int a)
{
    P p;
    p.x = a;
    p.y = a * 2;
    p.z = a + 1;
    return p;
}
inline P loopy(int n)
{
    P p = {0, 0, 0};
    for (int i = 0; i < n; ++i)
        p.x += i;
    if (n > 3)
        return p;
    p.y = 9;
    return p;
}
struct Big {
    int v[6];
};
inline Big fill(int k)
{
    Big b;
    for (int i = 0; i < 6; ++i)
        b.v[i] = k + i;
    return b;
}
struct Holder {
    P p;
    P get() const { return p; }
    P shifted(int d) const { P r = p; r.x += d; return r; }
};

struct Q {
    int v;
    Q(int a) : v(a * 3) { if (a > 5) v += 1; }
    int get() const { return v; }
};
struct B {
    int b;
};
struct C {
    int c;
    virtual int id() const { return c; }
};
struct D : B, C {
    int d;
    D(int k) { d = k; b = k + 1; c = k + 2; }
};
inline C *asC(D *p) { return p; }
inline int viaC(D *p) { C *q = p; if (!q) return -1; return q->id(); }

int side;
inline int bump() { return ++side; }
inline int readSide(int unused) { return side + unused * 0; }
int g = 10;
inline int addG(int k) { g += k; return g; }

int main()
{
    P a = make(4);
    P b = loopy(5), c = loopy(2);
    printf("%d %d %d / %d %d / %d %d\n", a.x, a.y, a.z, b.x, b.y, c.x, c.y);
    printf("%d %d\n", make(7).y + loopy(4).x, make(make(2).z).y);
    Big f = fill(3);
    printf("%d %d\n", f.v[0], fill(f.v[5]).v[2]);
    Holder h = {{1, 2, 3}};
    printf("%d %d\n", h.get().z, h.shifted(5).x);
    P arr[2];
    arr[1] = make(9);
    printf("%d\n", arr[1].z);

    Q *q = new Q(6);
    Q *r = new Q(2);
    printf("%d %d\n", q->get(), r->get());
    delete q;
    delete r;
    D *pd = new D(3);
    D *none = 0;
    printf("%d %d %d %d\n", pd->b, asC(pd)->c, asC(none) == 0, viaC(pd));
    printf("%d %d\n", viaC(none), asC(pd)->id());
    delete pd;

    // The value is what the body computed after its argument was bound.
    int s1 = readSide(bump());
    int s2 = bump() * 10;
    s2 += readSide(3);
    printf("%d %d %d\n", s1, s2, side);
    int t = addG(1);
    t = t * 100 + addG(2);
    printf("%d %d\n", t, g);
    return 0;
}
