// A member template specialised for one instance of its class template by
// a declaration alone, its definition coming after the calls (and after the
// main function): the calls take the later body, never the one of the
// template's class. An instance used before the declaration, a member
// template defined outside its class, a definition right after the
// declaration, and the instances no specialisation names, which keep the
// template's bodies.
extern "C" int printf(const char *, ...);

template <class T> struct A {
    template <class U> int f(U) { return 42; }
    template <class U> int g(U);
};
template <class T> template <class U> int A<T>::g(U) { return 1; }

A<short> early;

template <> template <class U> int A<short>::f(U);
template <> template <class U> int A<long>::g(U);
template <> template <class U> int A<char>::f(U);
template <> template <class U> int A<char>::f(U) { return int(sizeof(U)) + 100; }

int main()
{
    A<char> ac;
    A<long> al;
    A<int> ai;
    printf("%d %d %d\n", early.f(0), ac.f('c'), ac.f(0));
    printf("%d %d %d %d\n", al.g(3), al.f(0), ai.g(0), ai.f(0));
    return 0;
}

template <> template <class U> int A<short>::f(U) { return 7; }
template <> template <class U> int A<long>::g(U u) { return int(u) + 2; }
