// Using-declarations that name members through a template parameter: in a
// class template, in a class nested in one (each instance's own copy reads
// the declaration again), and in a local class of a function template. The
// named overloads join the class's own.
extern "C" int printf(const char *, ...);
struct B {
    int f() { return 4; }
    int f(int x) { return x; }
};
struct C {
    int f() { return 40; }
    int f(int x) { return x * 10; }
};
template <class T> struct O {
    struct I : T {
        using T::f;
        int f(double) { return 9; }
    };
};
template <class T> struct P : T {
    using T::f;
    int f(double) { return 8; }
};
template <class T> int local()
{
    struct L : T {
        using T::f;
        int f(double) { return 7; }
    } l;
    return l.f() + l.f(2) + l.f(0.5);
}
int main()
{
    O<B>::I i;
    O<C>::I j;
    P<B> p;
    P<C> q;
    printf("%d %d %d %d %d %d\n", i.f(), i.f(3), i.f(1.5), j.f(), j.f(3), j.f(1.5));
    printf("%d %d %d %d\n", p.f(), p.f(2.5), q.f(1), q.f(2.5));
    printf("%d %d\n", local<B>(), local<C>());
    return 0;
}
