// Which class a template's arguments choose: traits by partial
// specialisation, a pattern of const T* chosen over T*, explicit
// specialisations, recursion over a non-type argument ending in a
// specialisation, enumerators from sizeof(T), array bounds from arguments,
// a template template argument, pair patterns that bind one parameter twice,
// a pattern whose argument is an expression of a parameter chosen over a
// more general one.
extern "C" int printf(const char *, ...);

template <class T> struct is_pointer { enum { value = 0 }; };
template <class T> struct is_pointer<T *> { enum { value = 1 }; };

template <class T> struct remove_const { typedef T type; };
template <class T> struct remove_const<const T> { typedef T type; };

template <class T> struct X { static const char *name() { return "X<T>"; } };
template <class T> struct X<T *> { static const char *name() { return "X<T*>"; } };
template <class T> struct X<const T *> { static const char *name() { return "X<const T*>"; } };
template <> struct X<int> { static const char *name() { return "X<int>"; } };

template <class A, class B> struct Same { enum { value = 0 }; };
template <class A> struct Same<A, A> { enum { value = 1 }; };

template <int N> struct Fact { enum { value = N * Fact<N - 1>::value }; };
template <> struct Fact<0> { enum { value = 1 }; };

template <class T> struct Sized { enum { bytes = sizeof(T), bits = sizeof(T) * 8 }; };

template <class T, int N> struct Array {
    T a[N];
    int size() const { return N; }
    T sum() const
    {
        T s = 0;
        for (int i = 0; i < N; ++i)
            s += a[i];
        return s;
    }
};

template <class T> struct Holder { T v; };
template <class T> struct Twice { T v, w; };
template <template <class> class C, class T> struct Wrap {
    C<T> inner;
    int bytes() const { return sizeof(inner); }
};

template <int N> struct Hold {};
template <class A, class B> struct Add { enum { kind = 0 }; };
template <int N> struct Add<Hold<N>, Hold<-N> > { enum { kind = 1 }; };
template <int N, int M> struct Add<Hold<N>, Hold<M> > { enum { kind = 2, sum = N + M }; };

struct Big { char c[24]; };

// Member templates defined for one instance alone: the other instances keep
// the template's definition (in the class or after it), and the instance's
// definition names its own parameters (also where its class template is
// named with them).
template <int K> struct Scale {
    template <class T> int by(T t) { return K * int(t); }
    template <class U, int N> int with(const Scale<N> &, U u);
};
template <int K> template <class U, int N> int Scale<K>::with(const Scale<N> &, U u) { return K + N + int(u); }
template <> template <class T> int Scale<3>::by(T t) { return -int(sizeof(T)) * int(t); }
template <> template <class U, int N> int Scale<5>::with(const Scale<N> &, U u) { return 100 * N + int(u); }
// A class template named while a declarator is read makes an instance with
// a member template of its own; the outer declaration stays whole.
template <class T> struct Mk { template <class U> static U as(T t) { return U(t); } typedef T type; };
template <class T> typename Mk<long>::type widen(T t) { return Mk<long>::as<long>(t) * 2; }

int main()
{
    printf("is_pointer %d %d %d\n", is_pointer<int>::value, is_pointer<char *>::value, is_pointer<int **>::value);
    remove_const<const int>::type m = 5;
    m += 1;
    printf("remove_const %d %d\n", m, Same<remove_const<const char>::type, char>::value);
    printf("%s %s %s %s %s\n", X<char>::name(), X<int *>::name(), X<const int *>::name(), X<int>::name(),
           X<const char **>::name());
    printf("%s %s %s\n", X<char *const *>::name(), X<const char *const *>::name(), X<int *const>::name());
    printf("same %d %d %d\n", Same<int, int>::value, Same<int, long>::value, Same<int *, int *>::value);
    printf("fact %d %d\n", Fact<6>::value, Fact<10>::value);
    printf("sized %d %d %d\n", Sized<char>::bytes, Sized<double>::bits, (int)Sized<Big>::bytes);
    Array<short, 7> arr;
    for (int i = 0; i < 7; ++i)
        arr.a[i] = short(i * 3);
    Array<double, 2> two;
    two.a[0] = 1.25;
    two.a[1] = 2.5;
    printf("array %d %d %d %g %d\n", arr.size(), (int)sizeof(arr), arr.sum(), two.sum(), (int)sizeof(two));
    Wrap<Holder, int> w;
    w.inner.v = 42;
    Wrap<Twice, double> t;
    printf("wrap %d %d %d\n", w.inner.v, w.bytes(), t.bytes());
    printf("add %d %d %d %d\n", Add<Hold<1>, Hold<-1> >::kind, Add<Hold<1>, Hold<-2> >::kind,
           Add<Hold<1>, Hold<-2> >::sum, Add<int, Hold<0> >::kind);
    Scale<2> s2;
    Scale<3> s3;
    Scale<5> s5;
    printf("scale %d %d %d %d\n", s2.by(7), s3.by(7), s3.by('a'), s5.by(2.5));
    printf("with %d %d %d\n", s2.with(s3, 4), s5.with(s3, 4L), s5.with(s5, 'b'));
    printf("widen %ld\n", widen(21));
    return 0;
}
