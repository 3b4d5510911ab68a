// Member templates of class templates: a converting constructor template
// (a pair made from a pair of other types), member templates defined outside
// the class whose declarations name their parameters differently or not at
// all, a static member template, instances used before the class's
// out-of-class definitions are read, and a class that names its base by
// the base's template-id in its constructor's initialisers.
extern "C" int printf(const char *, ...);

template <class A, class B> struct Pair {
    A first;
    B second;
    Pair(A a, B b) : first(a), second(b) {}
    template <class C, class D> Pair(const Pair<C, D> &other) : first(other.first), second(other.second) {}
    template <class F> A fold(F) const;
    template <class T> static T offset(T);
    template <class T> int scaled(T by);
};

template <class A, class B> template <class F> A Pair<A, B>::fold(F step) const { return step(first, A(second)); }
template <class A, class B> template <class T> T Pair<A, B>::offset(T value) { return value + T(sizeof(B)); }
template <class A, class B> template <class T> int Pair<A, B>::scaled(T factor) { return int(first * factor); }

struct Add {
    long operator()(long a, long b) const { return a + b; }
};

struct Labelled : Pair<int, char> {
    int label;
    Labelled(int v) : Pair<int, char>(v, 'L'), label(v * 2) {}
    Labelled(const Pair<short, short> &p) : Pair<int, char>(p), label(-1) {}
};

int main()
{
    Pair<int, char> small(7, 'x');
    Pair<long, double> wide(small);
    Pair<short, short> pieces(3, 4);
    Pair<double, int> mixed(pieces);
    printf("%ld %g %g %d\n", wide.first, wide.second, mixed.first, mixed.second);
    printf("%ld %d %g\n", wide.fold(Add()), Pair<int, double>::offset(2), Pair<int, char>::offset(0.5));
    printf("%d %d\n", small.scaled(3), mixed.scaled(1.5));
    Labelled one(5), two(pieces);
    printf("%d %c %d %d %d %d\n", one.first, one.second, one.label, two.first, two.second, two.label);
    return 0;
}
