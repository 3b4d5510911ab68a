// Member pointers into a class template: defaults written with the
// template's own members (`&Box::n`, `&Box<T>::m`, `&Box::get`; in a class
// nested in the template, a member template, a local class of a member, a
// partial specialisation, a member class template) point into each
// instance, whose members lie at other places than the template's and
// whose functions are its own, also where a member body calls with the
// default; a member pointer of a plain class passed to a call that depends
// on the arguments stays that class's.
extern "C" int printf(const char *, ...);

struct Plain {
    int a, b;
};

template <class U> int pick(U u, int Plain::*p)
{
    Plain s = {5, 6};
    return int(u) + s.*p;
}

template <class T> struct Box {
    T pad;
    int m, n;
    int get() { return m + 1000; }
    int get(int k) { return m + k; }
    int other(int Box::*p = &Box::n);
    virtual int vget() { return n + 2000; }
    int field(int Box::*p = &Box::n) { return this->*p; }
    int named(int Box<T>::*p = &Box<T>::m) { return this->*p; }
    int none(int Box::*p = 0) { return p == 0; }
    int call(int (Box::*f)() = &Box::get) { return (this->*f)(); }
    int callArg(int (Box::*f)(int) = &Box::get) { return (this->*f)(7); }
    int callVirtual(int (Box::*f)() = &Box::vget) { return (this->*f)(); }
    template <class U> int member(U u, T Box::*p = &Box::pad) { return int(u) + int(this->*p); }
    int local()
    {
        struct L {
            T a;
            int b;
            int get(int L::*p = &L::b) { return this->*p; }
        };
        L l;
        l.a = 1;
        l.b = 55;
        return l.get();
    }
    struct In {
        T first;
        int q, r;
        int inner(int In::*p = &In::r) { return this->*p; }
    };
};

template <class T> int Box<T>::other(int Box::*p)
{
    return this->*p + 1;
}

template <class T> struct Box<T *> {
    T pad;
    int m, n;
    int field(int Box::*p = &Box::n) { return this->*p * 10; }
};

template <class T> struct Outer {
    template <class U> struct In {
        U u;
        T t;
        int k;
        int count(int In::*p = &In::k) { return this->*p; }
        int value(T In::*p = &In::t) { return int(this->*p); }
    };
};

// No virtual function: its member bodies are read once for all instances.
template <class T> struct Flat {
    T v;
    int w;
    int plain() { return pick(v, &Plain::b); }
    int field(int Flat::*p = &Flat::w) { return this->*p; }
    int viaDefault() { return field(); }
};

int main()
{
    Box<char> c;
    c.pad = 1;
    c.m = 10;
    c.n = 20;
    Box<double> d;
    d.pad = 2;
    d.m = 30;
    d.n = 40;
    Box<double>::In in;
    in.q = 7;
    in.r = 8;
    Box<char>::In cin;
    cin.q = 3;
    cin.r = 4;
    Flat<int> f;
    f.v = 100;
    f.w = 9;
    Flat<double> g;
    g.v = 1;
    g.w = 11;
    printf("%d %d %d %d %d %d %d\n", c.field(), c.named(), c.none(), c.call(), c.callArg(), c.callVirtual(), c.other());
    printf("%d %d %d %d %d %d %d\n", d.field(), d.named(), d.none(), d.call(), d.callArg(), d.callVirtual(), d.other());
    printf("%d %d %d %d %d\n", in.inner(), cin.inner(), f.plain(), f.viaDefault(), g.viaDefault());
    Box<double *> pd;
    pd.m = 5;
    pd.n = 6;
    Outer<double>::In<char> oi;
    oi.k = 77;
    oi.t = 8;
    Outer<char>::In<double> oj;
    oj.k = 78;
    oj.t = 9;
    printf("%d %d %d %d %d %d\n", c.member(100), d.member(200), c.local(), pd.field(), oi.count() + oi.value(),
           oj.count() + oj.value());
    return 0;
}
