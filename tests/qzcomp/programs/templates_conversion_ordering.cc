// Conversion templates that all deduce for the target type: the one of the
// more specialised template converts (`operator Box<T>()` before
// `operator T()`, whichever is declared first; `operator T *()` before
// `operator T()`; a class template's member templates too), a plain
// conversion giving the type exactly wins over a template, and a template
// still converts to the types only it deduces for. The conversion is
// chosen the same way in a copy-initialisation, an argument, a return
// value, a call by name (`x.operator Box<int>()`) and a function
// template's body.
extern "C" int printf(const char *, ...);

template <class T> struct Box { T v; };
template <class T, class U> struct Pair { T a; U b; };

struct BoxLast {
    int n;
    template <class T> operator T() const { printf("BoxLast T "); return T(n); }
    template <class T> operator Box<T>() const { printf("BoxLast Box "); Box<T> b; b.v = T(n + 1); return b; }
};
struct BoxFirst {
    int n;
    template <class T> operator Box<T>() const { printf("BoxFirst Box "); Box<T> b; b.v = T(n + 2); return b; }
    template <class T> operator T() const { printf("BoxFirst T "); return T(n); }
};
struct Plain {
    int n;
    template <class T> operator T() const { printf("Plain T "); return T(); }
    operator Box<int>() const { printf("Plain exact "); Box<int> b; b.v = n + 3; return b; }
};
struct Pointers {
    int n;
    template <class T> operator T() const { printf("Pointers T "); return T(0); }
    template <class T> operator T *() const { printf("Pointers T* "); static int cell; cell = n; return (T *)&cell; }
};
struct Pairs {
    template <class T> operator Pair<T, int>() const { printf("Pairs T,int "); Pair<T, int> p; p.a = T(1); p.b = 2; return p; }
    template <class T, class U> operator Pair<T, U>() const { printf("Pairs T,U "); Pair<T, U> p; p.a = T(3); p.b = U(4); return p; }
};
template <class K> struct Keeper {
    K k;
    template <class T> operator T() const { printf("Keeper T "); return T(k); }
    template <class T> operator Box<T>() const { printf("Keeper Box "); Box<T> b; b.v = T(k * 10); return b; }
};

int takeBox(Box<long> b) { return int(b.v); }
Box<short> giveBox(const BoxFirst &f) { return f; }
template <class S> int viaTemplate(const S &s) { Box<int> b = s; return b.v; }

int main()
{
    BoxLast last = {10};
    BoxFirst first = {20};
    Plain plain = {30};
    Pointers pointers = {40};
    Pairs pairs;
    Keeper<int> keeper = {5};

    Box<int> b1 = last;
    printf("%d\n", b1.v);
    Box<int> b2 = first;
    printf("%d\n", b2.v);
    Box<int> b3 = plain;
    printf("%d\n", b3.v);
    Box<char> b4 = plain;
    printf("%d\n", b4.v);
    int *ip = pointers;
    printf("%d\n", *ip);
    long l = pointers;
    printf("%ld\n", l);
    Pair<char, int> p1 = pairs;
    printf("%d %d\n", p1.a, p1.b);
    Pair<char, long> p2 = pairs;
    printf("%d %ld\n", p2.a, p2.b);
    Box<int> b5 = keeper;
    printf("%d\n", b5.v);
    double d = keeper;
    printf("%g\n", d);

    printf("%d\n", takeBox(last));
    printf("%d\n", giveBox(first).v);
    Box<int> b6 = last.operator Box<int>();
    printf("%d\n", b6.v);
    Box<int> b7 = first.operator Box<int>();
    printf("%d\n", b7.v);
    int i = last;
    printf("%d\n", i);
    printf("%d\n", viaTemplate(last));
    printf("%d\n", viaTemplate(plain));
    printf("%d\n", viaTemplate(keeper));
    return 0;
}
