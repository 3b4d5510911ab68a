// Non-type template arguments that name objects: an array for a pointer
// parameter stands for the address of its first element, an object for a
// reference parameter for the object itself; written directly, as a
// static member of a class template's own instance (`B<T>::c`, `c`), and
// the same argument reached both ways names one instance, and a parameter
// passed on to another template's parameter.
extern "C" int printf(const char *, ...);

template <const char *N> struct A {
    static const char *p;
    static int uses;
    static char first() { return N[0]; }
};
template <const char *N> const char *A<N>::p = N;
template <const char *N> int A<N>::uses = 0;

template <int &I> struct E {
    static int *ip;
    static int bump() { return ++I; }
};
template <int &I> int *E<I>::ip = &I;

template <class T> struct B { static const char c[3]; typedef A<B<T>::c> C; };
template <class T> const char B<T>::c[3] = "b!";
template <class T> struct D { static const char c[2]; typedef A<c> C; };
template <class T> const char D<T>::c[2] = "d";
template <class T> struct F { static int i; typedef E<F<T>::i> C; };
template <class T> int F<T>::i = 40;
template <class T> struct G { static int i; typedef E<i> C; };
template <class T> int G<T>::i = 7;

template <const char *N> struct Passed { typedef A<N> C; static const char *q; };
template <const char *N> const char *Passed<N>::q = A<N>::p;
template <int &I> struct PassedRef { typedef E<I> C; static int *q; };
template <int &I> int *PassedRef<I>::q = E<I>::ip;

char letters[4] = "xyz";
int counter = 100;

int main()
{
    printf("%d %d %d\n", B<int>::C::p == B<int>::c, B<float>::C::p == B<float>::c, B<float>::C::p != B<int>::c);
    printf("%d %d %c %c\n", D<int>::C::p == D<int>::c, D<char>::C::p != D<int>::c, B<int>::C::first(),
           D<long>::C::first());
    printf("%d %c\n", A<letters>::p == letters, A<letters>::first());
    B<int>::C::uses += 3;
    A<B<int>::c>::uses += 2;
    printf("%d\n", A<B<int>::c>::uses);
    printf("%d %d\n", F<int>::C::ip == &F<int>::i, G<int>::C::ip == &G<int>::i);
    F<int>::C::bump();
    E<F<int>::i>::bump();
    G<short>::C::bump();
    printf("%d %d %d %d\n", F<int>::i, F<char>::i, G<short>::i, E<counter>::bump());
    printf("%d\n", *E<counter>::ip);
    printf("%d %d %c\n", Passed<letters>::C::p == letters, Passed<letters>::q == letters, Passed<letters>::C::first());
    printf("%d %d %d\n", PassedRef<counter>::C::ip == &counter, PassedRef<counter>::q == &counter,
           PassedRef<counter>::C::bump());
    return 0;
}
