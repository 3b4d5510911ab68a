// Member classes and member class templates of class templates defined
// outside their class: a partial specialisation of a member template whose
// definition names the class's parameter by another name than the class
// did (in data members and in an inline body), with a member function
// defined outside it; member classes and member class templates whose base is the
// injected name of the class around them, with using-declarations of that
// base's members; and partial specialisations (of a class template and of
// a member template) declared after an instance they would match was
// complete, which leave that instance as it was for every later use.
extern "C" int printf(const char *, ...);

template <class T> struct A {
    template <class U> struct In { int which() { return 0; } };
};

template <class X> template <class U> struct A<X>::In<U *> {
    X x;
    U u[2];
    X sum() { return X(x + sizeof(X) * 10 + sizeof(U)); }
    int which();
};

template <class T> template <class V> int A<T>::In<V *>::which() { return int(sizeof(T) * 100 + sizeof(V)); }

template <class T> struct B {
    T foo;
    struct D;
    template <int N> struct E;
    int operator=(int v) { return v + 3; }
    int get() const { return int(foo); }
};

template <class T> struct B<T>::D : B {
    using B::foo;
    int g() { return int(sizeof(B) * 10 + foo); }
};

template <class T> template <int N> struct B<T>::E : B {
    using B::operator=;
    int h() { return N + get(); }
};

template <class T> struct L { T a; int f() { return 1; } int g(); };
template <class T> int L<T>::g() { return 10; }
L<int *> completed;
int firstSize() { return int(sizeof(L<int *>)) * 10 + completed.f(); }
L<long *> *named;
template <class T> struct L<T *> { T a[4]; double d; int f() { return 2; } int g(); };
template <class T> int L<T *>::g() { return 20; }
L<int *> again;
L<char *> fresh;
template <class T> struct M { template <class U> struct In { U u; int which() { return 0; } }; };
M<char>::In<int *> done;
int firstMember() { return int(sizeof(M<char>::In<int *>)) * 10 + done.which(); }
template <class T> template <class U> struct M<T>::In<U *> { U u[5]; int which() { return 1; } };
M<char>::In<int *> doneAgain;
template <class T> int sizeOf(const T &) { return int(sizeof(T)); }
template <class T> int viaTemplate() { L<T *> l; return int(sizeof(L<T *>)) * 100 + l.g() + l.f(); }

int main()
{
    A<char>::In<double *> a;
    a.x = 5;
    printf("%d %d %d\n", int(a.sum()), a.which(), int(sizeof(a)));
    A<short>::In<int *> other;
    other.x = 7;
    printf("%d %d %d\n", int(other.sum()), other.which(), int(sizeof(other)));
    A<long>::In<char> plain;
    printf("%d\n", plain.which());

    B<char>::D d;
    d.foo = 2;
    B<double>::E<5> e;
    e.foo = 1;
    int assigned = (e = 7);
    printf("%d %d %d %d %d\n", d.g(), e.h(), assigned, int(sizeof(d)), int(sizeof(e)));

    printf("%d %d %d %d %d %d\n", firstSize(), int(sizeof(L<int *>)), int(sizeof(again)), again.f(),
           int(sizeof(fresh)), fresh.f());
    printf("%d %d %d %d %d %d %d\n", completed.g(), again.g(), fresh.g(), sizeOf(again), viaTemplate<int>(),
           viaTemplate<char>(), viaTemplate<long>());
    printf("%d %d %d %d\n", firstMember(), int(sizeof(doneAgain)), doneAgain.which(), sizeOf(doneAgain));
    return 0;
}
