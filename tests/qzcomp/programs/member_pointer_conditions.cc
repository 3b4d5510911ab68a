// A member's address as a condition (`!&S::s`, `&S::f ? a : b`, `if`,
// `&&`) is the member pointer it names, never null, as are the member
// pointers a template's parameters are bound to, compared beside null ones
// (a virtual function's pointer first in its table among them).
extern "C" int printf(const char *, ...);

struct S {
    int a, s;
    int f() { return 1; }
    virtual int g() { return 2; }
};

template <int S::*M> int data() { return !M + (M ? 10 : 20) + (M != 0) * 100 + (M == &S::s) * 1000; }
template <int (S::*F)()> int func() { return !F + (F ? 10 : 20) + (F && true) * 100; }

int main()
{
    int n = 0;
    if (&S::s)
        n += 1;
    if (!&S::a)
        n += 100;
    n += (&S::f ? 10 : 20) + (&S::g && n) * 1000 + (!&S::g || false) * 10000;
    int S::*none = 0;
    int (S::*nothing)() = 0, (S::*f)() = &S::f, (S::*g)() = &S::g;
    printf("%d %d %d %d %d\n", n, data<&S::s>(), data<&S::a>(), func<&S::f>(), func<&S::g>());
    printf("%d %d %d %d %d %d %d\n", !none, none ? 1 : 2, !nothing, !g, f == g, f != &S::f, nothing == 0);
    return 0;
}
