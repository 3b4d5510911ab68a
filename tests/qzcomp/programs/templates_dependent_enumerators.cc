// Enumerators whose values a class template's arguments give, read where
// the template is defined: in default arguments of its members (which the
// template's own reading serves), in later enumerators counting on from
// them, in a bound and in a member body; and the template's static members
// beside them in defaults.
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

int main()
{
    E<char> c;
    E<double> d;
    E<short> s;
    show(c);
    show(d);
    show(s);
    return 0;
}
