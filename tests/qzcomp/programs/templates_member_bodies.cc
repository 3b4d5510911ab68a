// Inline member bodies of class templates. Under the ISO template rules a
// body that names nothing of its own class, or only `this`, its members and
// member functions, is read once where the class is defined and each
// instance is made from that reading; the bodies that name the class's
// enumerators, static data or the class itself are read again for each
// instance. Both kinds are mixed in one class, so an instance made from the
// wrong reading shows in the output.
extern "C" int printf(const char *, ...);

struct Counted {
    int v;
    Counted(int x) : v(x) { printf("Counted(%d)\n", v); }
    Counted(const Counted &o) : v(o.v + 10) { printf("copy Counted(%d)\n", v); }
    ~Counted() { printf("~Counted(%d)\n", v); }
};

template <class T, int N> struct Arr {
    enum { Twice = 2 * N };
    typedef T value_type;
    T a[N];
    static int counter;
    // Nothing of the class: read once.
    static int size() { return N; }
    static T twice(T x) { return x + x; }
    static T sum3(T x, T y, T z) { T s = x; s += y; s += z; return s; }
    static const char *kind() { return sizeof(T) == 1 ? "byte" : sizeof(T) == 8 ? "wide" : "word"; }
    static int loop(T n) { int c = 0; for (T i = 0; i < n; ++i) c += int(i) * N; return c; }
    static int at(const T *p, int i) { return int(p[i]); }
    static int pick(int k) {
        switch (k) {
        case N: return 100;
        case N + 1: return 101;
        default: return -1;
        }
    }
    int bytes() const { return int(sizeof(T)) * N; }
    static int local(int k) { T t[N]; for (int i = 0; i < N; ++i) t[i] = T(i * k); return int(t[N - 1]); }
    static int counted(int k) { Counted c(k + N); return c.v; }
    // Members and `this` (read once), the class, its enumerators and statics
    // (read per instance).
    T first() const { return a[0]; }
    T last() const { return this->a[N - 1]; }
    static int self() { return int(sizeof(Arr)); }
    static int twiceN() { return Twice; }
    static int bump() { return ++counter; }
    static value_type conv(int v) { value_type r = value_type(v); return r / 2; }
    static int both() { return size() * 10 + pick(N); }
};
template <class T, int N> int Arr<T, N>::counter = 100 * N;

template <class T> struct Ops {
    static T maxOf(T a, T b) { return a < b ? b : a; }
    static void show(T v) { printf("show %d\n", int(v)); }
    static T clampTo(T v, T lo, T hi) { return v < lo ? lo : hi < v ? hi : v; }
};

template <class T> struct Holder {
    static int second(T x) { return int(x[1]); }
    static int size(T x) { return int(sizeof(x)); }
};
template <typename T> void *addressOf(T arg) { return &arg[0]; }
template <typename T> int sizeOf(T arg) { return int(sizeof(arg)); }
template <typename T> int call(T f) { return f(4); }
int plusOne(int v) { return v + 1; }

int main() {
    Arr<int, 4> x;
    for (int i = 0; i < 4; ++i)
        x.a[i] = i + 7;
    Arr<char, 3> y;
    y.a[0] = 'a';
    y.a[2] = 'c';
    double d[3] = {1.5, 7.25, -2};
    printf("%d %d %d %d\n", Arr<int, 4>::size(), Arr<char, 3>::size(), x.bytes(), y.bytes());
    printf("%d %g %d\n", Arr<int, 4>::twice(21), Arr<double, 2>::sum3(1.5, 2.25, 3), Arr<long long, 1>::twice(3) > 5);
    printf("%s %s %s\n", Arr<char, 3>::kind(), Arr<int, 4>::kind(), Arr<double, 2>::kind());
    printf("%d %d %d\n", Arr<int, 4>::loop(5), Arr<char, 3>::loop(4), Arr<double, 2>::at(d, 1));
    printf("%d %d %d %d\n", Arr<int, 4>::pick(4), Arr<int, 4>::pick(5), Arr<char, 3>::pick(4), Arr<char, 3>::pick(9));
    printf("%d %d %d\n", Arr<int, 4>::local(3), Arr<short, 5>::local(2), Arr<int, 2>::counted(1));
    printf("%d %c %d %c\n", x.first(), y.first(), x.last(), y.last());
    printf("%d %d %d %d\n", Arr<char, 3>::self(), Arr<double, 2>::self(), Arr<int, 4>::twiceN(), Arr<char, 3>::twiceN());
    printf("%d %d %d\n", Arr<int, 4>::bump(), Arr<int, 4>::bump(), Arr<char, 3>::bump());
    printf("%g %d %d\n", Arr<double, 2>::conv(5), Arr<int, 4>::both(), Arr<char, 3>::both());
    printf("%d %g %d\n", Ops<int>::maxOf(3, 8), Ops<double>::maxOf(2.5, -1), Ops<char>::clampTo('z', 'a', 'm'));
    Ops<short>::show(7);
    Ops<long>::show(-3);
    int three[3] = {4, 5, 6};
    printf("%d %d %d\n", Holder<int[3]>::second(three), Holder<int[3]>::size(three), Holder<int *>::second(three));
    printf("%d %d %d\n", addressOf<int[3]>(three) == three, sizeOf<int[3]>(three), call<int(int)>(plusOne));
    return 0;
}
