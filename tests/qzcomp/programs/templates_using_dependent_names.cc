// Class templates whose using-declarations name what only the instances
// know: a dependent base's static constant, static member function and
// data member without `typename` (the constant also bounds a member array
// of the template; the function has an overload of the template's own),
// and a member of a class that the template's base parameter may be, or
// derive from.
extern "C" int printf(const char *, ...);

template <class T> struct Base {
    static const int count = sizeof(T) + 1;
    static int twice(int v) { return v * 2; }
    T value;
};

template <class T> struct Holder : Base<T> {
    using Base<T>::count;
    using Base<T>::twice;
    using Base<T>::value;
    char cells[count];
    static int twice(int a, int b) { return a * 2 + b; }
    int total() const { return count * 100 + twice((int)value) + twice(1, 1000) + (int)sizeof cells; }
};

struct Counter {
    int hits;
    int bump(int by) { return hits += by; }
};
struct Derived : Counter {};

template <class B> struct Wrap : B {
    using Counter::bump;
    using Counter::hits;
    int bumpTwice() { bump(2); return bump(3); }
};

int main()
{
    Holder<char> c;
    c.value = 7;
    Holder<double> d;
    d.value = 4.5;
    printf("%d %d %d %d\n", c.total(), d.total(), (int)sizeof c.cells, (int)sizeof d.cells);
    Wrap<Counter> w;
    w.hits = 10;
    Wrap<Derived> v;
    v.hits = 1;
    printf("%d %d %d\n", w.bumpTwice(), v.bumpTwice(), v.bump(4));
    return 0;
}
