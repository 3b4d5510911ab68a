// Member pointers into a class template: defaults written with the
// template's own members (`&Box::n`, `&Box<T>::m`, `&Box::get`, a class
// nested in the template) point into each instance, whose members lie at
// other places than the template's and whose functions are its own; a
// member pointer of a plain class passed to a call that depends on the
// arguments stays that class's.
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

// No virtual function: its member bodies are read once for all instances.
template <class T> struct Flat {
    T v;
    int plain() { return pick(v, &Plain::b); }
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
    printf("%d %d %d %d %d %d %d\n", c.field(), c.named(), c.none(), c.call(), c.callArg(), c.callVirtual(), c.other());
    printf("%d %d %d %d %d %d %d\n", d.field(), d.named(), d.none(), d.call(), d.callArg(), d.callVirtual(), d.other());
    printf("%d %d %d\n", in.inner(), cin.inner(), f.plain());
    return 0;
}
