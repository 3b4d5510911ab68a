// Explicit instantiations and specialisations matched to the templates they
// name (arguments deduced, written or empty; the most specialised of
// overloads; member templates; members of class-template instances),
// function templates of namespaces called by qualified names and defined
// outside them, and member templates of ordinary classes defined outside.
extern "C" int printf(const char *, ...);

template <class T> int f(T) { return 1; }
template int f(int);
template int f<>(long);
template <> int f(char) { return 2; }
template <> int f<short>(short) { return 3; }

// Of the overloads a declaration could name, the most specialised.
template <class T> int g(T) { return 10; }
template <class T> int g(T *) { return 11; }
template int g(int *);
template <> int g(long *) { return 12; }
template <> int g<long>(long) { return 13; }

template <class T, int N> int bound(T (&)[N]) { return N; }
template int bound(int (&)[3]);
template <> int bound(char (&)[4]) { return 40; }

struct S {
    template <class T> int m(T);
    template <class T> static T twice(T);
    template <class T> operator T *();
    int slot;
};
template <class T> int S::m(T) { return 20; }
template <class T> T S::twice(T v) { return v + v; }
template <class T> S::operator T *() { return reinterpret_cast<T *>(&slot); }
template int S::m<int>(int);
template <> int S::m(double) { return 21; }

// Members of instances: a specialisation replaces the template's body, in
// the class or outside it; a member template's instance too.
template <class T> struct A {
    T v;
    A() : v(1) {}
    int in() { return 1; }
    static int st(int k) { return k; }
    int out(T);
    int cst() const { return 5; }
    template <class U> int h(U) { return 30; }
};
template <class T> int A<T>::out(T t) { return int(t) + 100; }
template int A<int>::out(int);
template int A<int>::in();
template int A<int>::h(char);
template <> A<char>::A() : v('z') {}
template <> int A<char>::in() { return 2; }
template <> int A<char>::st(int k) { return -k; }
template <> int A<char>::out(char c) { return c; }
template <> int A<char>::cst() const { return 6; }
template <> template <> int A<long>::h(int) { return 33; }

namespace N {
struct Item {
    int k;
};
template <class T> int weight(T t) { return t.k; }
template <class T> int scaled(T, int);
int plain(Item i) { return i.k * 10; }
template <class T> int callPlain(T t) { return N::plain(t); }
}  // namespace N
template <class T> int N::scaled(T t, int by) { return weight(t) * by; }

// Partial ordering: a function binds `const T &` as `R (&)(P)`, the more
// specialised.
template <class T> int byRef(const T &) { return 1; }
template <class R, class P> int byRef(R (&)(P)) { return 2; }
float half(int v) { return v / 2.0f; }
template <class T> int which(T) { return 1; }
template <class T> int which(T *) { return 2; }
template <class T> int which(const T &, int) { return 3; }
template <class T> int which(T *, int) { return 4; }

// A declaration its arguments cannot take makes no instance: the template
// is no candidate, here or where an address is taken.
template <bool> struct EnableIf;
template <> struct EnableIf<true> {
    typedef int type;
};
struct Flagged {
    enum { value = 1 };
};
template <class T> typename EnableIf<T::value>::type pick(T) { return 50; }
template <class T> int pick(...) { return 51; }
template <class> int only() { return 52; }
template <class T> typename EnableIf<T::value>::type only() { return 53; }
template <class T> typename T::missing lookup(T) { return 0; }
template <class T> int lookup(T *) { return 54; }
struct Assign {
    int got;
    template <class F> void operator=(F f) { got = f(); }
};

int main()
{
    long l = 0;
    char c4[4];
    int i3[3];
    printf("%d %d %d %d %d\n", f(1), f(2L), f('c'), f(short(1)), f(1.0));
    printf("%d %d %d %d\n", g(&i3[0]), g(&l), g(l), g(1));
    printf("%d %d\n", bound(i3), bound(c4));

    S s;
    s.slot = 9;
    int *slot = s;
    printf("%d %d %d %g %d\n", s.m(1), s.m(1.0), S::twice(4), S::twice(0.25), *slot);

    A<int> ai;
    A<char> ac;
    A<long> al;
    printf("%d %d %d %d %d %d\n", ai.v, ai.in(), A<int>::st(3), ai.out(2), ai.cst(), ai.h('a'));
    printf("%d %d %d %d %d %d %d\n", ac.v, ac.in(), A<char>::st(3), ac.out('a'), ac.cst(), al.h(1), al.h('b'));

    N::Item item = {7};
    printf("%d %d %d\n", N::weight(item), N::scaled(item, 3), N::callPlain(item));
    const char *text = "t";
    printf("%d %d %d %d %d %d\n", byRef(half), byRef(3), which(&l), which(text), which(text, 0), which(2, 0));

    int k = 0;
    int (*onlyInt)() = only<int>;
    Assign a;
    a = only<int>;
    printf("%d %d %d %d %d\n", pick(Flagged()), pick<int>(1), onlyInt(), lookup(&k), a.got);
    return 0;
}
