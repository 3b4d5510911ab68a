// Template template arguments written as qualified names: a member template
// of a class (`A::B`), one of a namespace and one named from the global
// namespace, a dependent member template (`T::template B`) in a class
// template that each instance reads again, and partial specialisations
// chosen by a parameter's member (`T::template B`, `typename T::type`),
// which deduces nothing and must equal the argument given, and the more
// specialised of two such specialisations.
extern "C" int printf(const char *, ...);

struct A {
    template <class T> struct B { T held; int kind() const { return 10 + (int)sizeof(T); } };
};
struct Other {
    template <class T> struct B { T held; int kind() const { return 20 + (int)sizeof(T); } };
};
namespace N {
template <class T> struct Box { T held; int kind() const { return 30 + (int)sizeof(T); } };
}
template <class T> struct Plain { T held; int kind() const { return 40 + (int)sizeof(T); } };

template <template <class> class TT, class T> struct X {
    TT<int> y;
    T z;
    int f() const { return y.kind(); }
};

template <class T> struct X<T::template B, T> {
    typename T::template B<double> y;
    T z;
    int f() const { return 100 + y.kind(); }
};

template <class T> struct C {
    X<T::template B, T> x;
    X<T::template B, int> other;
    int g() const { return x.f() * 1000 + other.f(); }
};

struct WithType { typedef long type; };
template <class U, class T> struct Y { int f() const { return 1; } };
template <class T> struct Y<typename T::type, T> { int f() const { return 2; } };

template <bool B, class T = void> struct EnableIf;
template <class T> struct EnableIf<true, T> { typedef T type; };
template <int M> struct Bar {};
template <int M> struct Baz {};
template <class T, class U, class EN = void> struct Foo { int f() const { return 0; } };
template <template <int> class V, int M> struct Foo<V<M>, V<M>, typename EnableIf<M == 2>::type> {
    int f() const { return 1; }
};
template <template <int> class V1, template <int> class V2, int M>
struct Foo<V1<M>, V2<M>, typename EnableIf<M == 2>::type> {
    int f() const { return 2; }
};

int main()
{
    Foo<Bar<2>, Bar<2> > f1;
    Foo<Bar<2>, Baz<2> > f2;
    Foo<Bar<3>, Bar<3> > f3;
    printf("%d %d %d\n", f1.f(), f2.f(), f3.f());
    Y<long, WithType> y1;
    Y<int, WithType> y2;
    Y<long, int> y3;
    printf("%d %d %d\n", y1.f(), y2.f(), y3.f());
    X<A::B, A> x1;
    X<A::B, int> x2;
    X<Other::B, Other> x3;
    X<N::Box, char> x4;
    X< ::Plain, short> x5;
    C<A> c1;
    C<Other> c2;
    printf("%d %d %d %d %d\n", x1.f(), x2.f(), x3.f(), x4.f(), x5.f());
    printf("%d %d\n", c1.g(), c2.g());
    return 0;
}
