// Member templates of class templates defined outside their class under
// other parameter names than the class's declaration used: the class's
// parameters, the member template's own, or both, named in the body, in
// the parameter list and in the result type; defined before and after the
// first use of an instance, and at three levels of templates. Member
// templates of an explicit specialisation defined outside it name their
// own parameters in the signature as a plain class's do. Instances used
// before the definition came get their bodies from it.
extern "C" int printf(const char *, ...);

template <class T> struct A {
    T t;
    template <class U> int g();
    template <class U> int h(U);
    template <class U> T k(U);
    template <class U> U *m(U *, T);
};

// Used before any of the definitions below: the instances are made from
// the declarations in the class.
int early()
{
    A<char> a;
    int x = 5;
    return a.g<double>() * 1000 + a.h(1) * 10 + a.k(2.5) + *a.m(&x, 'a');
}

template <class X> template <class U> int A<X>::g()
{
    X x = X();
    U u = U();
    return int(sizeof(x) + sizeof(u));
}
template <class T> template <class Y> int A<T>::h(Y y)
{
    Y z = y;
    return int(sizeof(T) * 10 + sizeof(z));
}
template <class X> template <class Y> X A<X>::k(Y y)
{
    X r = X(y * 2);
    return r;
}
template <class X> template <class Y> Y *A<X>::m(Y *p, X c)
{
    *p += c;
    return p;
}

// Used after them: the instances read the definitions' declarations.
int late()
{
    A<short> a;
    int x = 1;
    return a.g<char>() * 1000 + a.h('c') * 10 + a.k(3) + *a.m(&x, short(4));
}

// A non-type parameter of the class under another name, with a member
// template defined before its first use.
template <class T, int N> struct C {
    template <class U> int f(U);
    template <int K, class U> int scaled(U);
};
template <class E, int M> template <class V> int C<E, M>::f(V v) { return M * int(sizeof(E)) + int(sizeof(v)); }
template <class E, int M> template <int L, class W> int C<E, M>::scaled(W w) { return L * M + int(w); }

// Three levels of templates.
template <class T> struct Outer {
    template <class U> struct Mid {
        template <class V> int f(V);
        U u;
    };
    T t;
};
template <class X> template <class Y> template <class Z> int Outer<X>::Mid<Y>::f(Z v)
{
    Z w = v;
    X x = X();
    Y y = Y();
    return int(sizeof(x) * 100 + sizeof(y) * 10 + sizeof(w));
}

// Member templates of an explicit specialisation.
template <class T> struct S {
    T t;
};
template <> struct S<char> {
    template <class U> int f(U);
    template <class U> U make();
    template <class U, int N> int count(U (&)[N]);
    template <int N> int twice();
};

// Used before their definitions: a member template of an explicit
// specialisation, of a plain class, of a class template nested in a class
// template, and a function template.
struct P {
    template <class U> int f(U);
};
template <class T> struct Far {
    template <class U> struct Near {
        template <class V> V f(V, U);
    };
};
template <class T> int plain(T);
int beforeDefinitions()
{
    S<char> s;
    P p;
    Far<char>::Near<short> n;
    return s.f(1) * 100 + p.f('a') * 10 + plain(2.0) + n.f(3, 4) * 1000;
}

template <class U> int S<char>::f(U u) { return int(sizeof(u)); }
template <class U> U S<char>::make() { return U(3); }
template <class U, int N> int S<char>::count(U (&a)[N]) { return N * 10 + int(sizeof(a[0])); }
template <int N> int S<char>::twice() { return N * 2; }
template <class W> int P::f(W w) { return int(sizeof(w)) + 1; }
template <class W> int plain(W w) { return int(sizeof(w)) * 2; }
template <class X> template <class Y> template <class Z> Z Far<X>::Near<Y>::f(Z z, Y y)
{
    X x = X();
    return z * 10 + y + int(sizeof(x));
}

int main()
{
    printf("%d %d\n", early(), late());
    C<int, 3> c;
    printf("%d %d %d\n", c.f(1.0), c.f('x'), c.scaled<5>(2));
    Outer<char>::Mid<short> mid;
    Outer<double>::Mid<char> mid2;
    printf("%d %d\n", mid.f(1.0), mid2.f(1));
    S<char> s;
    short shorts[7];
    printf("%d %d %d %d\n", s.f(1.0), s.make<int>() + int(s.make<double>() * 2), s.count(shorts), s.twice<21>());
    printf("%d\n", beforeDefinitions());
    return 0;
}
