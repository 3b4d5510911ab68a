// Member classes of a class template's instances are made only when they
// must be complete, so an explicit specialisation of one written after its
// instance was made (`template <> struct Outer<int>::In { ... };`) takes its
// place, though the template's own definition would not fit that argument
// (a base that is no class); other member classes, one declared first and
// defined later among them, come from the template as needed: as a data member's type, as a base, as
// a qualifier, and with their members defined outside the template.
extern "C" int printf(const char *, ...);
template <class T> struct Outer {
    struct In : T {
        int get() { return this->v * 2; }
    };
    struct Plain { T value; int twice() { return sizeof(T) * 2; } };
    Plain p;
    static int size() { return sizeof(In); }
    struct Later;
    struct Later { int n; };
};
struct B { int v; };
template <class T> struct Parts {
    struct A { T a; static int s; int f(); };
    struct B : A { int b; };
    B m;
    struct C { typedef T type; enum { e = sizeof(T) }; };
    typename C::type get() { return m.a + C::e; }
    int arr[C::e];
};
template <class T> int Parts<T>::A::s = 3;
template <class T> int Parts<T>::A::f() { return this->a + 1; }
template <> struct Outer<int>::In { int get() { return 7; } int pad[4]; };
int main()
{
    Outer<B>::In bi;
    bi.v = 21;
    printf("%d %d\n", bi.get(), Outer<B>::size());
    Outer<int>::In si;
    printf("%d %d %d\n", si.get(), (int)sizeof(si), Outer<int>::size());
    Outer<int> oi;
    oi.p.value = 3;
    printf("%d %d\n", oi.p.value, oi.p.twice());
    Outer<B>::Later l;
    l.n = 5;
    printf("%d\n", l.n);
    Parts<int> o;
    o.m.a = 4;
    o.m.b = 1;
    Parts<char>::A x;
    x.a = 1;
    printf("%d %d %d %d %d\n", o.get(), (int)sizeof(o.arr), Parts<int>::A::s, o.m.f(), x.f());
    Parts<short>::B *none = 0;
    printf("%d\n", none == 0);
    return 0;
}
