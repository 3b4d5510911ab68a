// Forms of class templates that were refused: an explicit instantiation
// and an elaborated name of a class template in a namespace, a
// using-declaration of a dependent base's overloads beside the class's own,
// a member array whose bound is a static constant computed from the
// parameter (and a constant computed from that one), and member classes
// defined outside their class template (with the parameter renamed, a
// dependent base of their own, and an instance made before the
// definitions were read); using-declarations of data members of a second
// base, in a plain class and in a class template; a member class whose base
// is a sibling named through the template's own id (`A<T>::Leaf`); member
// class templates of a class and of a namespace defined outside them.
extern "C" int printf(const char *, ...);
namespace N {
template <class T> struct W { T v; T get() const { return v; } };
template <class T> struct Wrap { T held; };
}
template struct N::W<int>;
struct N::W<long> wl;

template <class T> struct B { int f() { return 1; } int f(int x) { return x * 10; } };
template <class T> struct D : B<T> {
    using B<T>::f;
    int f(double) { return 7; }
};

template <class T> struct A {
    static const int K = sizeof(T) * 2;
    static const int L = K + 1;
    char buf[K];
    int marks[L];
    typedef T value_type;
    struct In;
    struct Node;
    In *p;
    int twice() const { return K * 2; }
};
A<short> early;   // made before its member classes are defined

template <class U> struct A<U>::In {
    U x;
    typename A<U>::value_type y;
    int get() const { return (int)x + (int)y + K; }
};
template <class T> struct Base { T b; };
template <class T> struct Tree {
    struct Leaf { T v; int get() const { return (int)v + 1; } };
    struct Twig : Tree<T>::Leaf { int w; };
    struct Stem : Leaf { int z; };
};
struct Plain {
    enum { K = 5 };
    template <class T> struct In;
    static int base() { return 40; }
};
template <class U> struct Plain::In { U x; int k() const { return K + base() + (int)x; } };
namespace M { template <class T> struct Pair; }
template <class T> struct M::Pair { T a, b; T sum() const { return a + b; } };
template <class T> struct A<T>::Node : Base<T> {
    Node *next;
    int depth() const { return next ? 1 + next->depth() : 1; }
};

struct First { int i; };
struct Second { int j; };
struct Both : First, Second {
    using First::i;
    using Second::j;
    int sum() const { return i * 10 + j; }
};
template <class T> struct TBoth : First, Second, B<T> {
    using Second::j;
    using B<T>::f;
    int get() { return j + f(); }
};

int main()
{
    N::W<int> w;
    w.v = 3;
    wl.v = 9;
    printf("%d %ld\n", w.get(), wl.get());
    D<int> d;
    printf("%d %d %d\n", d.f(), d.f(2), d.f(2.5));
    A<int> a;
    A<char> c;
    printf("%d %d %d %d %d\n", (int)sizeof(a.buf), (int)sizeof(c.buf), (int)sizeof(a.marks), a.twice(), early.twice());
    A<int>::In i;
    i.x = 4;
    i.y = 5;
    A<short>::In s;
    s.x = 1;
    s.y = 2;
    printf("%d %d %d\n", i.get(), s.get(), (int)sizeof(A<short>::In));
    A<int>::Node n1, n2;
    n1.next = &n2;
    n2.next = 0;
    n1.b = 6;
    printf("%d %d\n", n1.depth(), n1.b + (int)sizeof(n1.next));
    Both b;
    b.i = 3;
    b.j = 4;
    TBoth<int> tb;
    tb.j = 8;
    printf("%d %d %d %d\n", b.sum(), b.Second::j, tb.get(), tb.f(5));
    Tree<int>::Twig twig;
    twig.v = 4;
    twig.w = 2;
    Tree<char>::Stem stem;
    stem.v = 'a';
    stem.z = 1;
    printf("%d %d %d %d\n", twig.get(), twig.w, stem.get(), stem.z);
    Plain::In<int> pi;
    pi.x = 3;
    M::Pair<double> pd;
    pd.a = 1.5;
    pd.b = 2;
    printf("%d %g %d\n", pi.k(), pd.sum(), (int)sizeof(Plain::In<char>));
    return 0;
}
