// Default arguments of function templates and of member templates of class
// templates: they use the instance's arguments (the function's own and the
// class's), and their names that depend on no argument are those seen
// where the template is defined. A default may measure a member of a
// parameter's type through a null pointer, in a constructor, a member
// defined outside its class, a static member and a function template of
// two parameters. Defaults given by a declaration ahead of the definition
// stay the template's, constant or naming a parameter, for a function and
// for a member template.
extern "C" int printf(const char *, ...);

int pick(long) { return 1; }
template <class T> int f(T, int k = int(sizeof(T)) * 10 + pick(0)) { return k; }
int pick(int) { return 2; }

template <class T> struct S {
    template <class U> int g(U, int k = int(sizeof(T)) * 10 + int(sizeof(U))) { return k; }
};

struct Rec { char s[12]; int k; };
struct Dbl { double s; };
template <class T> struct W {
    int v;
    W(int n = sizeof(((T *)0)->s)) : v(n) {}
    int get(int n = sizeof(((T *)0)->s) * 2);
    static int st(unsigned n = sizeof((*(T *)0).s)) { return int(n); }
};
template <class T> int W<T>::get(int n) { return n + v; }
template <class T, class U> int both(T *, int n = sizeof(((T *)0)->s) + sizeof(((U *)0)->k)) { return n; }

template <class T> T declaredFirst(T t, int i = 10, T u = T(5));
template <class T> T declaredFirst(T t, int i, T u) { return t + T(i) + u; }
struct Scaler {
    template <class T> T scale(T t, T by = T(sizeof(T)));
};
template <class T> T Scaler::scale(T t, T by) { return t * by; }

int main()
{
    S<char> s;
    printf("%d %d %d %d\n", f('c'), f(1.0), f(1, 7), s.g(2));
    W<Rec> wr;
    W<Dbl> wd(3);
    printf("%d %d %d %d %d %d\n", wr.v, wr.get(), wd.get(), W<Rec>::st(), W<Dbl>::st(), both<Dbl, Rec>(0));
    Scaler sc;
    printf("%d %.1f %d %d %.1f\n", declaredFirst(3), declaredFirst(1.5, 1), declaredFirst(2, 3, 4), sc.scale(3),
           sc.scale(1.5));
    return 0;
}
