// A class befriending a member of a class template for every instance
// (`template <class T> friend int A<T>::get(const Secret &);`) and a member
// template of one (`template <class T> template <class U> friend ...`): the
// member of each instance reads the class's private members, those of a
// partial and an explicit specialisation too, each defined outside its
// class (a partial specialisation's member under another parameter name).
extern "C" int printf(const char *, ...);

class Secret;

template <class T> struct A {
    int get(const Secret &s);
    template <class U> int scaled(const Secret &s, int k);
};
template <class T> struct A<T *> {
    int get(const Secret &s);
    template <class U> int scaled(const Secret &s, int k);
};
template <> struct A<char> {
    int get(const Secret &s);
    template <class U> int scaled(const Secret &s, int k);
};

class Secret {
    template <class T> friend int A<T>::get(const Secret &);
    template <class T> template <class U> friend int A<T>::scaled(const Secret &, int);
    int value;
public:
    explicit Secret(int v) : value(v) {}
};

template <class T> int A<T>::get(const Secret &s) { return s.value + int(sizeof(T)); }
template <class T> template <class U> int A<T>::scaled(const Secret &s, int k) { return s.value * k + int(sizeof(U)); }
template <class P> int A<P *>::get(const Secret &s) { return -s.value - int(sizeof(P)); }
template <class T> template <class U> int A<T *>::scaled(const Secret &s, int k) { return s.value - k - int(sizeof(U)); }
int A<char>::get(const Secret &s) { return s.value * 100; }
template <class U> int A<char>::scaled(const Secret &s, int k) { return s.value + k + int(sizeof(U)) * 10; }

int main()
{
    Secret s(5);
    A<int> ai;
    A<double> ad;
    A<char> ac;
    A<double *> ap;
    printf("%d %d %d %d\n", ai.get(s), ad.get(s), ac.get(s), ap.get(s));
    printf("%d %d %d %d\n", ai.scaled<char>(s, 3), ad.scaled<double>(s, 2), ac.scaled<int>(s, 4),
           ap.scaled<short>(s, 1));
    return 0;
}
