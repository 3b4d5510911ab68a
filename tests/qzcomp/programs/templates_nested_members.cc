// Members of classes nested in class templates defined outside them: of a
// plain nested class (functions, a member template, a static member), of a
// member class template (a function and a member template, three template
// heads), each instance's own; and a member defined after an instance was
// made, which that instance gets too.
extern "C" int printf(const char *, ...);

template <class T> struct O {
    struct I {
        template <class U> int f(U u);
        int g();
        static int s;
    };
    template <class U> struct J {
        template <class V> int h(V v);
        int k();
    };
};
template <class T> template <class U> int O<T>::I::f(U) { return int(sizeof(T)) * 100 + int(sizeof(U)); }
template <class T> int O<T>::I::g() { return int(sizeof(T)); }
template <class T> int O<T>::I::s = int(sizeof(T)) * 3;
template <class T> template <class U> int O<T>::J<U>::k() { return int(sizeof(T)) * 10 + int(sizeof(U)); }
template <class T> template <class U> template <class V>
int O<T>::J<U>::h(V) { return int(sizeof(T)) * 100 + int(sizeof(U)) * 10 + int(sizeof(V)); }

template <class T> struct Late {
    T v;
    T twice() const;
    static T base;
};
Late<int> early = {21};
Late<short> other = {4};
template <class T> T Late<T>::twice() const { return T(v * 2 + base); }
template <class T> T Late<T>::base = T(sizeof(T));

int main()
{
    O<int>::I i;
    O<char>::I c;
    printf("I %d %d %d %d %d %d\n", i.f('c'), i.g(), c.f(1.0), c.g(), O<int>::I::s, O<char>::I::s);
    O<char>::J<double> j;
    O<short>::J<char> j2;
    printf("J %d %d %d %d\n", j.k(), j.h(1), j2.h(2.0), j2.k());
    printf("late %d %d\n", early.twice(), int(other.twice()));
    return 0;
}
