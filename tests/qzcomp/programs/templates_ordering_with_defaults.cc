// Partial ordering of function templates for a call compares only the
// parameters the call gives arguments for: those past them take their
// defaults, so a template with a defaulted extra parameter still orders
// against one without it, for plain functions and between a static and a
// non-static member template.
extern "C" int printf(const char *, ...);

struct A {
    template <class T> int g(T *) { return 0; }
    template <class T> static int g(T, int = 0) { return 1; }
    template <class T> static int j(T *, short = 0) { return 0; }
    template <class T> static int j(T, int = 0) { return 1; }
};

template <class T> int f(T, int = 0) { return 1; }
template <class T> int f(T *, char = 0) { return 0; }
template <class T> int h(T, T * = 0) { return 1; }
template <class T> int h(T *) { return 0; }

int main()
{
    A a;
    int *p = 0;
    printf("%d %d %d %d %d %d\n", a.g(p), a.g(3), A::j(p), f(p), h(p), h(p, &p));
    return 0;
}
