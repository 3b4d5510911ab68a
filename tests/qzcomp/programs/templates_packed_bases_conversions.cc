// Member bodies of class templates that convert `this` to a dependent base
// by a return (`B<T> *asBase() { return this; }`, a reference to it from
// `*this`) or by an initialisation (`B<T> &r = *this;`, `const B<T> *p =
// this;`), with the dependent base alone, behind a non-dependent base and
// behind one with a table pointer, so that it lies at 0 in some instances
// and not in others, for argument types of different sizes and alignments.
// Under the ISO template rules the bodies are read where the class is
// defined and each instance converts its own `this` for its own layout.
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

template <class T> struct Base {
    T x;
    int n;
    Base() : x(T(3)), n(4) {}
    int sum() const { return int(x) + n; }
};

struct Plain {
    char c;
    Plain() : c('p') {}
};

struct Table {
    int t;
    Table() : t(9) {}
    virtual int tv() const { return t; }
    virtual ~Table() {}
};

template <class T, class Front> struct Conv : Front, Base<T> {
    char own;
    Conv() : own('c') {}
    Base<T> *asBase() { return this; }
    const Base<T> *asConstBase() const { return this; }
    Base<T> &asRef() { return *this; }
    int viaRef()
    {
        Base<T> &r = *this;
        r.n += own;
        return r.sum();
    }
    int viaPointer() const
    {
        const Base<T> *p = this;
        return p->n * 2 + int(p->x);
    }
    int viaInit()
    {
        Base<T> *p(this);
        return p->sum() - own;
    }
};

template <class T> struct Only : Base<T> {
    Base<T> *asBase() { return this; }
    Base<T> &asRef() { return *this; }
};

template <class T, class Front> void show(const char *name, T value)
{
    Conv<T, Front> c;
    Base<T> *b = c.asBase();
    b->x = value;
    c.asRef().n += 1;
    int ref = c.viaRef();
    printf("%s: %d %d %d %d %d %d\n", name, int((char *)b - (char *)&c), c.asConstBase()->sum(), ref,
           c.viaPointer(), c.viaInit(), int(c.asRef().x));
}

template <class T> void run(const char *name, T value)
{
    show<T, Plain>(name, value);
    show<T, Table>(name, value);
    Only<T> o;
    o.asBase()->n = 11;
    printf("%s only: %d %d\n", name, int((char *)o.asBase() - (char *)&o), o.asRef().sum());
}

int main()
{
    run<char>("char", 'A');
    run<int>("int", 77);
    run<double>("double", 2.75);
    run<Pair>("Pair", Pair(9));
    return 0;
}
