// Enumerators whose values a template's arguments give, read where the
// template is defined: in default arguments of a class template's members
// (which the template's own reading serves), in later enumerators counting
// on from them, in a bound and in a member body, with the template's static
// members beside them in defaults; and a function template's local
// enumeration in a bound and in case labels, and a class template's in a
// static member's case labels; and such enumerators as a bit-field's
// width, in a typedef's bound, as a template argument, in a member
// template and in an enumeration of the class's own.
extern "C" int printf(const char *, ...);
template <class T> struct E {
    enum { first = sizeof(T), second, third, fixed = 40, after };
    enum { twice = 2 * first, more = twice + third };
    static int count;
    static const int size = sizeof(T);
    static int base() { return 100 * sizeof(T); }
    int a(int x = second) { return x; }
    int b(int x = third + 1) { return x; }
    int c(int x = after) { return x; }
    int d(int x = more) { return x; }
    int e() { return first + second + more; }
    int f(int x = count) { return x; }
    int g(int x = size) { return x; }
    int h(int x = twice) { return x; }
    int k(int x = base()) { return x; }
    char buf[third];
};
template <class T> int E<T>::count = 7 * sizeof(T);

template <class T> void show(E<T> &v)
{
    printf("%d %d %d %d %d %d\n", v.a(), v.b(), v.c(), v.d(), v.e(), int(sizeof v.buf));
    printf("%d %d %d %d\n", v.f(), v.g(), v.h(), v.k());
}

template <int N> struct I {
    enum { v = N * 10 };
};
template <class T> struct P {
    enum { n = sizeof(T), n1 };
    typedef char check[n1 > n ? 1 : -1];
    unsigned bits : n;
    int arr[n1];
    int viaArg() { return I<n1>::v; }
    template <class U> int mix(U) { return n + sizeof(U); }
    static const int s = n * 2;
    enum E { e0 = n, e1 };
    E pick() { return e1; }
};
template <> struct P<void> {
    enum { n = 99 };
};

template <class T> int local(int k)
{
    enum { n = sizeof(T), m };
    char a[m];
    switch (k) {
    case n: return 100 + int(sizeof a);
    case m: return 200;
    default: return n;
    }
}

template <class T> struct L {
    enum { w = sizeof(T) * 3 };
    static int g(int k)
    {
        switch (k) {
        case w: return 1;
        default: return w;
        }
    }
};

int main()
{
    E<char> c;
    E<double> d;
    E<short> s;
    show(c);
    show(d);
    show(s);
    printf("%d %d %d %d\n", local<char>(1), local<double>(9), local<int>(0), local<short>(3));
    printf("%d %d %d\n", L<char>::g(3), L<int>::g(1), L<double>::g(24));
    P<char> pc;
    P<short> ps;
    printf("%d %d %d %d\n", int(sizeof pc.arr), pc.viaArg(), pc.mix(1.0), P<char>::s);
    printf("%d %d %d %d %d\n", int(sizeof ps.arr), ps.viaArg(), ps.mix('a'), P<short>::s, P<void>::n);
    printf("%d %d\n", int(pc.pick()), int(ps.pick()));
    return 0;
}
