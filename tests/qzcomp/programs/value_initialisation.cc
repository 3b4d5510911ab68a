// Value-initialisation of classes without a constructor of the user's:
// T(), a base or member named with (), new T() and new T[n]() zero-fill the
// object before its implicit constructor runs (table pointers, members
// with constructors), over stack and heap memory filled with other bytes.
// A base with a virtual base keeps the pointer to it.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned);
extern "C" void free(void *);

// The volatile store keeps these bytes from being optimised away, so a member that new T() left
// uncleared would read back as 0x55 bytes rather than a lucky 0.
static void dirty(void *p, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        ((volatile unsigned char *)p)[i] = 0x55;
}
void *operator new(unsigned n)
{
    void *p = malloc(n);
    dirty(p, n);
    return p;
}
void operator delete(void *p) { free(p); }
void *operator new[](unsigned n)
{
    void *p = malloc(n);
    dirty(p, n);
    return p;
}
void operator delete[](void *p) { free(p); }
// Stack counterpart of dirty: 1024 bytes of 0x5555 values where the next call's frame will
// probably land. main repeats it because printf and the previous test can overwrite that area.
static void fill()
{
    volatile int a[256];
    for (int k = 0; k < 256; ++k)
        a[k] = 0x5555;
}

struct pod {
    int i;
};
struct V {
    int i;
    virtual int f() { return i + 1; }
};
struct D {
    int i;
    ~D() { printf("~D %d\n", i); }
};
struct N {
    int p;
    N() : p(7) {}
};
// N's constructor makes M's implicit one non-trivial, so M() must both clear i and run N(): i *
// 100 + n.p gives 0 * 100 + 7 = 7.
struct M {
    int i;
    N n;
};
struct VB : virtual pod {
    int k;
};

struct Inherit : pod {
    Inherit() : pod() {}
};
struct InheritV : V {
    InheritV() : V() {}
};
struct InheritVB : VB {
    InheritVB() : VB() {}
};
struct Members {
    pod m;
    V v;
    M mm;
    int s;
    pod parr[2];
    M marr[2];
    N narr[2];
    Members() : m(), v(), mm(), s(), parr(), marr(), narr() {}
};

static int tempPod() { pod a = pod(); return a.i; }
static int tempV() { V a = V(); return a.i * 10 + a.f(); }
// a is destroyed before main prints the result, so "~D 0" comes ahead of "D 0".
static int tempD() { D a = D(); return a.i; }
static int tempM() { M a = M(); return a.i * 100 + a.n.p; }
static int tempVB() { VB a = VB(); return a.i * 10 + a.k; }
static int boundM() { const M &r = M(); return r.i * 100 + r.n.p; }
static int argM(M m) { return m.i * 100 + m.n.p; }
static int inherit() { Inherit b; return b.i; }
static int inheritV() { InheritV b; return b.i * 10 + b.f(); }
// VB() clears k but not the virtual pod, which the most derived class default-initialises, so i is
// assigned before it is read. That access also needs an intact virtual base pointer. The result is
// 0 * 10 + 3 = 3.
static int inheritVB() { InheritVB b; b.i = 3; return b.k * 10 + b.i; }
static void members()
{
    Members m;
    printf("members %d %d %d %d %d %d %d %d %d\n", m.m.i, m.v.i, m.mm.i, m.mm.n.p, m.s, m.parr[1].i, m.marr[1].i,
           m.marr[1].n.p, m.narr[1].p);
}

int main()
{
    fill();
    printf("pod %d\n", tempPod());
    fill();
    printf("V %d\n", tempV());
    fill();
    printf("D %d\n", tempD());
    fill();
    printf("M %d\n", tempM());
    fill();
    printf("VB %d\n", tempVB());
    fill();
    printf("bound %d\n", boundM());
    fill();
    printf("argument %d\n", argM(M()));
    fill();
    printf("inherit %d %d %d\n", inherit(), inheritV(), inheritVB());
    fill();
    members();
    pod *p = new pod();
    V *v = new V();
    D *d = new D();
    M *m = new M();
    printf("new %d %d %d %d %d\n", p->i, v->i, d->i, m->i, m->n.p);
    delete p;
    delete v;
    delete d;
    delete m;
    // Being volatile, n makes the count in new V[n]() a run-time value, unlike the constant counts
    // beside it.
    volatile int n = 3;
    M *ma = new M[3]();
    V *va = new V[n]();
    D *da = new D[2]();
    printf("new[] %d %d %d %d\n", ma[2].i, ma[2].n.p, va[2].i, da[1].i);
    delete[] ma;
    delete[] va;
    delete[] da;
    return 0;
}
