// Explicit template arguments decide which function templates of a set can
// take them: an integer is no argument of a pointer parameter (not even 0)
// and an address none of an integral one, and a class template fits only a
// template template parameter whose own parameters are like its; the
// templates they do not fit drop out of the call instead of making it
// ambiguous or an error. Member templates called through an object in a
// template's body take them after `template`, operator() too.
extern "C" int printf(const char *, ...);

int object;

template <void *P> int byValue(int j) { return 100 + j; }
template <int I> int byValue(int j) { return I + j; }

template <unsigned I> int unsignedOrPointer(int j) { return int(I) * j; }
template <int *P> int unsignedOrPointer(int j) { return *P + j; }

template <template <class, class> class TT, class T> int byTemplate(T) { return 2; }
template <template <class> class TT, class T> int byTemplate(T) { return 1; }
template <template <int> class TT, class T> int byTemplate(T) { return 3; }

template <class T> struct One {};
template <class T, class U> struct Two {};
template <int N> struct Number {};

struct Functor {
    template <class T> int operator()(T t) { return int(t) + 1; }
    template <class T> int plain(T t) { return int(t) * 2; }
};
template <class U> struct Forwarder {
    Functor f;
    int run(U u) { return f.template operator()<U>(u) + f.template plain<U>(u) + f.operator()<U>(u); }
};

int main()
{
    object = 40;
    int a = byValue<3>(7), b = byValue<0>(5);
    int c = unsignedOrPointer<4>(3), d = unsignedOrPointer<&object>(2);
    int e = byTemplate<One>(1), f = byTemplate<Two>('x'), g = byTemplate<Number>(1.5);
    Forwarder<int> fw;
    printf("%d %d %d %d %d %d %d %d\n", a, b, c, d, e, f, g, fw.run(3));
    return a == 10 && b == 5 && c == 12 && d == 42 && e == 1 && f == 2 && g == 3 ? 0 : 1;
}
