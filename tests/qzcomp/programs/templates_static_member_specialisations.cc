// Explicit specialisations of a class template's static data member define
// that instance's member: with a constant or a dynamic initializer, of a
// class type with a constructor, an array, declared first and defined
// after; the template's own definition then serves the other instances
// only.
extern "C" int printf(const char *, ...);

int calls = 0;
int next() { return ++calls * 10; }

template <class X> struct TC {
    X aaa;
    static X sss;
    TC(X a, X s) : aaa(a) { sss = s; }
};
template <> long TC<long>::sss = 0;
template <> float TC<float>::sss = 0.0f;

template <class T> struct A {
    static T t;
};
template <> int A<int>::t = next();

template <class T> struct D {
    static T d;
    static T table[3];
};
template <class T> T D<T>::d = T(7);
template <class T> T D<T>::table[3] = {T(1), T(2), T(3)};
template <> int D<int>::d = 70;
template <> short D<short>::d;
template <> short D<short>::d = 71;
template <> char D<char>::table[3] = {'x', 'y', 'z'};

struct Box {
    int v;
    Box(int x) : v(x) { ++calls; }
};
template <class T> struct H {
    static Box b;
};
template <> Box H<int>::b(next());
template <> Box H<char>::b = Box(5);

namespace N {
template <class T> struct S {
    static const char *name;
};
template <class T> const char *S<T>::name = "any";
template <> const char *S<double>::name = "double";
}  // namespace N

int main()
{
    TC<long> xjj(1, 2);
    TC<float> xff(9.9f, 3.14f);
    printf("long %ld float %g\n", TC<long>::sss, TC<float>::sss);
    printf("dynamic %d\n", A<int>::t);
    printf("specialised %d %d, template's %ld %g\n", D<int>::d, D<short>::d, D<long>::d, D<double>::d);
    printf("arrays %d%d%d %c%c%c\n", D<int>::table[0], D<int>::table[1], D<int>::table[2], D<char>::table[0],
           D<char>::table[1], D<char>::table[2]);
    printf("class %d %d, constructed %d\n", H<int>::b.v, H<char>::b.v, calls);
    printf("namespace %s %s\n", N::S<double>::name, N::S<int>::name);
    return 0;
}
