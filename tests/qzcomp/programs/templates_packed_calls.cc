// Calls with dependent arguments in function templates whose bodies are
// read where they are defined: the functions are those the name finds at
// the definition, and those the arguments' namespaces add where the
// instance is made; members called on parameters, templates calling
// templates and themselves, and temporaries the calls make. clang's
// Microsoft compatibility reads template bodies where they are used; its
// own parsing looks names up as ours does under the option.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
extern "C" int printf(const char *, ...);

struct K {
    int v;
    K(int x) : v(x) { printf("K(%d)\n", v); }
    K(const K &o) : v(o.v + 100) { printf("copy K(%d)\n", v); }
    ~K() { printf("~K(%d)\n", v); }
    int plus(int x) const { return v + x; }
    K twice() const { return K(v * 2); }
};
namespace ns {
struct V {
    int v;
};
}  // namespace ns

int show(const K &k) { printf("show K %d\n", k.v); return k.v; }
int show(long l) { printf("show long %ld\n", l); return int(l); }

template <class T> T through(T x)
{
    show(x);
    return x;
}
template <class T> int members(T *k) { return k->plus(2) + (*k).plus(3) + show(*k); }
template <class T> int temporaries(T *k)
{
    int r = k->twice().plus(1);
    printf("after the first\n");
    return r + show(k->twice());
}
template <class T> T biggest(T a, T b) { return a < b ? b : a; }
template <class T> T best3(T a, T b, T c) { return biggest(biggest(a, b), c); }
template <class T> int found(T x) { return later(x) * 2; }
template <class T> int fact(T n) { return n <= 1 ? 1 : int(n) * fact(n - 1); }
template <class T> int applied(T x, int (*f)(T)) { return f(x) + 1; }
int square(int x) { return x * x; }
// Explicit template arguments that depend on the parameters, with and
// without dependent call arguments.
template <class T> int sizeOf() { return int(sizeof(T)); }
template <class T, class U> T as(U u) { return T(u); }
template <int N> int value() { return N; }
template <class T> int explicitly(T x) { return sizeOf<T>() * 100 + as<int>(x) * 10 + as<T>(1) + sizeOf<int>(); }
template <int N> int next() { return value<N + 1>() + value<N>() * 10; }
// Members of objects of a known class called with a dependent argument:
// a local, through a pointer, a global.
struct P {
    int base;
    int add(int x) { return base + x; }
    long add(long x) { return base * 2 + x; }
};
P global = {7};
template <class T> int added(T x)
{
    P local = {3};
    P *pp = &local;
    return local.add(x) + pp->add(x) * 10 + global.add(x) * 100;
}

// Declared after the templates: the arguments' namespace finds the first
// for an instance made below; an int has no namespace, so the second is
// not seen by the instance that passes an int.
namespace ns {
int later(V v) { return v.v + 1; }
}  // namespace ns
int show(int i) { printf("show int %d\n", i); return i; }

int main()
{
    printf("%d %d %ld\n", through(3), through('c'), through(9L));
    K k(5);
    printf("%d\n", members(&k));
    printf("%d\n", temporaries(&k));
    printf("%d %g %d\n", best3(1, 7, 3), best3(2.5, 1.5, 0.5), best3('x', 'z', 'y'));
    ns::V v = {4};
    printf("%d %d %d %d\n", found(v), fact(5), fact(6L), applied(3, square));
    printf("%d %d\n", added(1), added(2L));
    printf("%d %d %d\n", explicitly(2.5), explicitly('\3'), next<4>());
    return 0;
}
