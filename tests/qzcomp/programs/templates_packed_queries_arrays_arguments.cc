// Function templates whose explicit arguments make a parameter an array or
// a function type (`f<int[3]>`, `f<int(int)>`): the parameter list adjusts
// such a parameter to a pointer, which the body reads, indexes, calls,
// chooses and sizes; and members of a class template whose argument is an
// array type (`C<int[2]>`), of element types with and without a
// destructor.
extern "C" int printf(const char *, ...);

struct Noisy {
    int id;
    Noisy() : id(0) {}
    Noisy(int i) : id(i) {}
    ~Noisy() { printf("~Noisy %d\n", id); }
    operator int() const { return id; }
};

template <class T> unsigned sizes(T t) { return sizeof(t) + 100 * sizeof(T); }
template <class T> int elements(T t) { return int(t[0]) + 10 * int(t[1]); }
template <class T> int chosen(T a, T b, int c) { return int((c ? a : b)[1]) + 10 * int((0, a)[2]); }
template <class T> int called(T f) { return f(3) + f(4) * 100; }
template <class T> int either(T f, T g, int c) { return (c ? f : g)(5); }
template <class T> int stepped(T t, int n)
{
    int s = 0;
    for (int i = 0; i < n; ++i, ++t)
        s += int(*t);
    return s;
}

template <class T> struct Holder {
    T v;
    unsigned size() const { return sizeof(v) + 100 * sizeof(T); }
    int first() const { return int(v[0]); }
    int sum(int n) const
    {
        int s = 0;
        for (int i = 0; i < n; ++i)
            s += int(v[i]);
        return s;
    }
};

int twice(int x) { return 2 * x; }
int thrice(int x) { return 3 * x; }
char shout(int x) { return char('A' + x); }

int main()
{
    char c[5] = {1, 2, 3, 4, 5};
    int i[3] = {10, 20, 30}, j[3] = {40, 50, 60};
    double d[2] = {1.5, 2.5};
    printf("sizes %u %u %u\n", sizes<char[5]>(c), sizes<int[3]>(i), sizes<double[2]>(d));
    printf("elements %d %d %d\n", elements<char[5]>(c), elements<int[3]>(i), elements<double[2]>(d));
    printf("chosen %d %d\n", chosen<int[3]>(i, j, 1), chosen<int[3]>(i, j, 0));
    printf("called %d %d\n", called<int(int)>(twice), called<char(int)>(shout));
    printf("either %d %d\n", either<int(int)>(twice, thrice, 1), either<int(int)>(twice, thrice, 0));
    printf("stepped %d %d %d\n", stepped<char[5]>(c, 5), stepped<int[3]>(i, 3), stepped<double[2]>(d, 2));
    {
        Noisy n[3] = {Noisy(1), Noisy(2), Noisy(3)};
        printf("Noisy sizes %u elements %d stepped %d\n", sizes<Noisy[3]>(n), elements<Noisy[3]>(n),
               stepped<Noisy[3]>(n, 3));
    }
    Holder<int[2]> hi = {{7, 8}};
    Holder<char[3]> hc = {{1, 2, 3}};
    Holder<double[4]> hd = {{0.5, 1.5, 2.5, 3.5}};
    printf("holders %u %d %d, %u %d %d, %u %d %d\n", hi.size(), hi.first(), hi.sum(2), hc.size(), hc.first(),
           hc.sum(3), hd.size(), hd.first(), hd.sum(4));
    {
        Holder<Noisy[2]> hn;
        hn.v[0].id = 5;
        hn.v[1].id = 6;
        printf("Noisy holder %u %d %d\n", hn.size(), hn.first(), hn.sum(2));
    }
    return 0;
}
