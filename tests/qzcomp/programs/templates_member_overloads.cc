// Overloaded member functions of a class template defined outside the
// class: each definition belongs to the overload its parameters (and its
// const) name, in every instance; a global of a name a declaration gave a
// parameter is still the global in a definition that leaves it unnamed.
extern "C" int printf(const char *, ...);

int a = 100;

template <class T> struct A {
    T v;
    int f(int a);
    int f(double d);
    int g();
    int g() const;
    int h(T);
    int h(T *);
    int k(int a);
};
template <class T> int A<T>::f(int b) { return b + 1; }
template <class T> int A<T>::f(double d) { return int(d * 2); }
template <class T> int A<T>::g() { return 10 + int(sizeof(v)); }
template <class T> int A<T>::g() const { return 20 + int(sizeof(v)); }
template <class T> int A<T>::h(T) { return 3; }
template <class T> int A<T>::h(T *) { return 4; }
template <class T> int A<T>::k(int) { return a + int(sizeof(T)); }

int main()
{
    A<char> x;
    const A<char> &cx = x;
    A<double> y;
    const A<double> &cy = y;
    char c = 0;
    double d = 0;
    printf("%d %d %d %d %d %d %d\n", x.f(1), x.f(2.5), x.g(), cx.g(), x.h(c), x.h(&c), x.k(7));
    printf("%d %d %d %d %d %d %d\n", y.f(1), y.f(2.5), y.g(), cy.g(), y.h(d), y.h(&d), y.k(7));
    return 0;
}
