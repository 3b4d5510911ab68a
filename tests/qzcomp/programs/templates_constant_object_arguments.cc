// Const objects with a known value given as template arguments where the
// parameter is not known yet: explicit arguments of function templates
// (the object may have internal linkage, only its value counts) and the
// arguments of a partial specialisation of a member template, whose value
// comes from the enclosing template's argument. Likewise a static member
// template's instance given for a pointer to function is the function the
// pointer's type takes.
extern "C" int printf(const char *, ...);

template <int I> int value() { return I * 10; }
template <int I, class T> T scaled(T t) { return t * I; }

const int A = 1;
const int B = 2;
static const int C = 3;
extern const int E = 7;
enum { Eight = 8 };

struct Helper {
    int a, got;
    Helper(int a_, int (*p)()) : a(a_), got(p()) {}
};

// Read as an object declaration with two constructor arguments, or, with
// int(A), as a parameter named A.
Helper testOk(A, value<A>);
Helper testOk2(int(A), value<B>);
Helper testOk3((int(A)), value<A>);

template <typename T> struct Outer {
    template <int N, int M> struct Inner { static int f() { return N * 100 + M; } };
    template <int N> struct Inner<N, T::m> { static int f() { return -N; } };
};
struct Four { static const int m = 4; };
struct Five { static const int m = 5; };

typedef int (*fptr)();
struct Ops {
    template <int N> static int get() { return N + 1; }
    template <fptr f> static int call() { return (*f)() * 2; }
};
template <fptr f> int callFree() { return f() + 100; }

int main()
{
    printf("%d %d %d %d %d\n", value<A>(), value<B>(), value<C>(), value<E>(), value<Eight>());
    printf("%d %d\n", scaled<C>(5), int(scaled<B>(2.5) * 10));
    int (*p)() = value<C>;
    printf("%d\n", p());
    printf("%d %d %d %d %d %d\n", testOk.a, testOk.got, testOk2.a, testOk2.got, testOk3.a, testOk3.got);
    printf("%d %d %d %d\n", Outer<Four>::Inner<1, 4>::f(), Outer<Four>::Inner<1, 5>::f(),
           Outer<Five>::Inner<2, 5>::f(), Outer<Five>::Inner<2, 4>::f());
    fptr q = Ops::call< Ops::get<1> >;
    printf("%d %d %d\n", Ops::call< Ops::get<4> >(), callFree< Ops::get<6> >(), q());
    return 0;
}
