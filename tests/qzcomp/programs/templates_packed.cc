// Function templates whose bodies are read where they are defined and kept
// packed: each instance is made from the packed body by substitution. The
// bodies hold what that road instantiates (dependent locals with and
// without initialisers, locals destroyed at their scope's end, arrays of a
// parameter type, loops and conditions over dependent values, a void
// result returned from a call, switch cases that depend on the
// parameters, brace lists), next to ones left to the tokens.
// qz-flags: -iso_templates on
extern "C" int printf(const char *, ...);

struct K {
    int v;
    K(int x) : v(x) { printf("K(%d)\n", v); }
    K(const K &o) : v(o.v) { printf("copy K(%d)\n", v); }
    ~K() { printf("~K(%d)\n", v); }
    bool operator<(const K &o) const { return v < o.v; }
};

template <class T> T biggest(T a, T b) { return a < b ? b : a; }
template <class T> void exchange(T &a, T &b) { T t = a; a = b; b = t; }
template <class T> T total(const T *p, int n)
{
    T s = 0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    return s;
}
template <class T> int built(int x)
{
    T k(x);
    printf("built %d\n", k.v);
    return x * 2;
}
template <class T> int scoped(int x)
{
    int r = 0;
    {
        T first(x), second(x + 1);
        r = x;
    }
    printf("after the block\n");
    return r;
}
template <class T> int squares(int n)
{
    T a[4];
    int i = 0;
    while (i < 4) {
        a[i] = T(i * n);
        ++i;
    }
    T s = a[0] + a[1] + a[2] + a[3];
    if (s > T(10))
        return int(s);
    return -1;
}
template <class T> long widen(T v)
{
    long w;
    w = v;
    return w + sizeof(T);
}
int calls = 0;
void note() { ++calls; }
template <class T> T relay() { return note(); }
template <class T> const K &pick(const K &a, const K &b) { return sizeof(T) > 1 ? a : b; }

// Cases whose values come from the instance: a non-type parameter, a range
// over it, a size of the parameter type, next to a plain case.
template <int N, class T> int classify(T v)
{
    switch (v) {
    case N:
        return 11;
    case N + 1 ... N + 2:
        return 20;
    case 0:
        return 30;
    default:
        return 40;
    }
}
template <class T> int sized(T v)
{
    switch (v) {
    case sizeof(T):
        return 1;
    case 100:
        return 2;
    }
    return 0;
}
// Brace lists of locals whose type or values the instance gives: an
// array of the parameter type, an aggregate, nested lists with elements
// left out, class elements made from their values (and destroyed), and a
// plain array of values that depend on the parameters.
struct Pair {
    int a, b;
};
// The bytes of an object, read through a byte pointer.
#define CHECKSUM(object, into)                                       \
    do {                                                            \
        const unsigned char *bytes = (const unsigned char *)&object; \
        for (unsigned i = 0; i < sizeof(object); ++i)               \
            into = into * 3 + bytes[i];                             \
    } while (0)
template <class T> int sumOfThree(T a, T b)
{
    T v[3] = {a, b, T(1)};
    int sum = 0;
    CHECKSUM(v, sum);
    return sum;
}
template <class T> int pairSum(int x)
{
    T p = {x, x + 1};
    const int *ip = (const int *)&p;
    return ip[0] * 10 + ip[1];
}
template <class T, int N> int grid()
{
    T g[2][2] = {{N, 1}, {2}};
    int w[3] = {N, int(sizeof(T)), 0};
    int sum = w[0] * 10 + w[1] + w[2];
    CHECKSUM(g, sum);
    return sum;
}
template <class T> int madeFromValues()
{
    T ks[2] = {4, 5};
    return int(sizeof(ks) / sizeof(ks[0]));
}

int main()
{
    printf("%d %g %d\n", biggest(3, 4), biggest(2.5, 1.0), biggest('a', 'b'));
    int a = 1, b = 2;
    exchange(a, b);
    double x = 1.5, y = -2;
    exchange(x, y);
    printf("%d %d %g %g\n", a, b, x, y);
    double d[3] = {1, 2, 3.5};
    short s[4] = {1, 2, 3, 4};
    printf("%g %d\n", total(d, 3), total(s, 4));
    printf("%d\n", built<K>(7));
    printf("%d\n", scoped<K>(3));
    printf("%d %d\n", squares<int>(3), squares<unsigned char>(1));
    printf("%ld %ld\n", widen('c'), widen(5));
    relay<void>();
    relay<void>();
    printf("calls %d\n", calls);
    K k1(1), k2(2);
    printf("%d %d\n", pick<int>(k1, k2).v, pick<char>(k1, k2).v);
    printf("%d %d %d %d %d\n", classify<3>(3), classify<3>(4), classify<3>(5), classify<3>(0), classify<3>(9));
    printf("%d %d %d\n", classify<7>('\7'), classify<7>(8L), classify<-5>((short)-3));
    printf("%d %d %d %d\n", sized(4), sized('\1'), sized((short)100), sized(7u));
    printf("%d %d %d\n", sumOfThree(2, 3), sumOfThree(0.5, 0.25), pairSum<Pair>(4));
    printf("%d %d\n", grid<int, 3>(), grid<char, 5>());
    printf("%d\n", madeFromValues<K>());
    return 0;
}
