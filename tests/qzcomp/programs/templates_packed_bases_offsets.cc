// Member bodies of class templates that bring their own table pointer or
// virtual-base pointers and have a data member of a parameter's type, so
// that a base that does not lie at 0, and a virtual base, lie where each
// instance's alignment puts them: the bodies read and write the bases'
// members, call their functions (a virtual one too), take their addresses
// and convert `this` to them, from `this` and from a parameter, for
// argument types of different sizes and alignments. Under the ISO template
// rules the bodies are read where the class is defined and each instance
// finds the bases at its own offsets.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }

struct Pair {
    short a;
    double b;
    Pair(int v = 0) : a(short(v)), b(v * 0.5) {}
    operator int() const { return a + int(b * 2); }
};

struct Plain {
    int x;
    Plain() : x(10) {}
    int f() const { return x * 3; }
};

struct Other {
    char c;
    short s;
    Other() : c('o'), s(7) {}
    virtual int kind() const { return 1; }
    virtual ~Other() {}
};

struct Shared {
    int v;
    Shared() : v(5) {}
    int twice() const { return v * 2; }
};

// Its own table pointer, then the bases.
template <class T> struct Tabled : Plain, Other {
    T t;
    Tabled(T x) : t(x) {}
    virtual int own() const { return 2; }
    int reads() const { return x + f() + c + s + kind() + own() + int(t); }
    void writes(int k)
    {
        x += k;
        s = short(s * k);
        c = 'w';
    }
    int offsets() const { return int((const char *)(const Plain *)this - (const char *)this) * 100 +
                                 int((const char *)(const Other *)this - (const char *)this); }
    const Plain *asPlain() const { return this; }
    int *address() { return &x; }
    static int fromParam(const Tabled *p) { return p->x + p->s; }
    int fromOther(const Tabled &r) const { return r.f() + r.c; }
};

// Virtual-base pointers of its own.
template <class T> struct Virtual : virtual Shared, Plain {
    T t;
    Virtual(T x) : t(x) {}
    int reads() const { return v + twice() + x + f() + int(t); }
    void writes(int k)
    {
        v += k;
        x -= k;
    }
    int offsets() const { return int((const char *)(const Shared *)this - (const char *)this) * 100 +
                                 int((const char *)(const Plain *)this - (const char *)this); }
    Shared *asShared() { return this; }
    int fromParam(Virtual *p) const { return p->v * 10 + p->x; }
};

template <class T> void show(const char *name, T value)
{
    Tabled<T> a(value), b(value);
    a.writes(3);
    printf("%s tabled: %d %d %d %d %d %d %d\n", name, a.reads(), a.offsets(), int((const char *)a.asPlain() - (const char *)&a),
           *a.address(), Tabled<T>::fromParam(&a), b.fromOther(a), int(a.t));
    Virtual<T> v(value), w(value);
    v.writes(4);
    printf("%s virtual: %d %d %d %d %d\n", name, v.reads(), v.offsets(), int((char *)v.asShared() - (char *)&v),
           w.fromParam(&v), v.asShared()->twice());
}

int main()
{
    show<char>("char", 'A');
    show<int>("int", 77);
    show<double>("double", 2.75);
    show<Pair>("Pair", Pair(9));
    return 0;
}
