// Member bodies of class templates with a dependent base beside other
// bases that step to another base from something other than `this`: a
// parameter pointing to the class or referring to it (`p->x`, `r.f()`, a
// conversion to the base, of a null pointer too), what a member function
// gives, and a conversion from a base back to the class
// (`static_cast<C *>(b)`, of a null pointer too), for argument types of
// different sizes and alignments, the dependent base before and after the
// others. Under the ISO template rules the bodies are read where the class
// is defined and each instance steps for its own layout.
extern "C" int printf(const char *, ...);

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
    Other() : c('o') {}
};

template <class T> struct Dep {
    T v;
    Dep() : v(T(2)) {}
};

template <class T> struct After : Dep<T>, Plain, Other {
    int own;
    After() : own(1) {}
    After *self() { return this; }
    static int fromPointer(After *p) { return p->x + p->c; }
    int fromParam(After *p) const { return p->x * 100 + p->f() + own; }
    int fromRef(After &r) const { return r.x + r.f() + r.c; }
    Plain *toPlain(After *p) const { return p; }
    const Other *toOther(const After &r) const { return &r; }
    int fromSelf() { return self()->x + self()->f(); }
    After *back(Plain *b) const { return static_cast<After *>(b); }
    After *backOther(Other *o) const { return static_cast<After *>(o); }
    After &backRef(Plain &b) const { return static_cast<After &>(b); }
};

template <class T> struct Before : Plain, Dep<T> {
    int own;
    Before() : own(2) {}
    int fromParam(Before *p) const { return p->x + p->f() + own; }
    Plain *toPlain(Before *p) const { return p; }
    Before *back(Plain *b) const { return static_cast<Before *>(b); }
};

template <class T> void show(const char *name, T value)
{
    After<T> a, b;
    b.x = 20;
    b.c = 'q';
    b.v = value;
    Plain *pb = a.toPlain(&b);
    Other *ob = const_cast<Other *>(a.toOther(b));
    printf("%s after: %d %d %d %d %d %d\n", name, After<T>::fromPointer(&b), a.fromParam(&b), a.fromRef(b),
           int((char *)pb - (char *)&b), int((char *)ob - (char *)&b), b.fromSelf());
    printf("%s back: %d %d %d %d %d %d\n", name, a.back(pb) == &b, a.backOther(ob) == &b, &a.backRef(*pb) == &b,
           a.back((Plain *)0) == 0, a.toPlain(0) == 0, int(a.back(pb)->v));
    Before<T> c, d;
    d.x = 30;
    Plain *pd = c.toPlain(&d);
    printf("%s before: %d %d %d %d %d\n", name, c.fromParam(&d), int((char *)pd - (char *)&d), c.back(pd) == &d,
           c.back((Plain *)0) == 0, c.toPlain(0) == 0);
}

int main()
{
    show<char>("char", 'A');
    show<int>("int", 77);
    show<double>("double", 2.75);
    show<Pair>("Pair", Pair(9));
    return 0;
}
