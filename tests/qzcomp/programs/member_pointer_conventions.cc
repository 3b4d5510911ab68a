// Member functions of every calling convention called through member
// function pointers: cdecl, stdcall, varargs and thiscall, direct and
// virtual, on an object whose base lies at an offset.
extern "C" int printf(const char *, ...);
struct Pad {
    int pad[3];
};
struct S {
    int base;
    int __cdecl cd(int a, int b) { return base + a * 10 + b; }
    int __stdcall sd(int a, int b) { return base + a * 100 + b; }
    int va(int n, ...) { return base + n; }
    int tc(int a) { return base + a; }
    virtual int __cdecl vcd(int a) { return base * 2 + a; }
    virtual int __stdcall vsd(int a) { return base * 3 + a; }
};
struct D : Pad, S {
    int __cdecl vcd(int a) { return base * 4 + a; }
    int __stdcall vsd(int a) { return base * 5 + a; }
};
static int __cdecl callCdecl(S &s, int (__cdecl S::*p)(int, int), int a) { return (s.*p)(a, 2); }
int main() {
    S s;
    s.base = 5;
    D d;
    d.base = 7;
    int (__cdecl S::*p)(int, int) = &S::cd;
    int (__stdcall S::*q)(int, int) = &S::sd;
    int (S::*v)(int, ...) = &S::va;
    int (S::*t)(int) = &S::tc;
    int (__cdecl S::*vc)(int) = &S::vcd;
    int (__stdcall S::*vs)(int) = &S::vsd;
    printf("%d %d %d %d\n", (s.*p)(1, 2), (s.*q)(3, 4), (s.*v)(7, 1, 2), (s.*t)(9));
    printf("%d %d %d %d\n", (s.*vc)(1), (s.*vs)(2), (d.*vc)(3), (d.*vs)(4));
    int (__cdecl D::*dp)(int, int) = &S::cd;
    D *pd = &d;
    printf("%d %d\n", (pd->*dp)(2, 3), (pd->*v)(1, 0));
    int sum = 0;
    for (int i = 0; i < 1000; ++i)   // the stack stays balanced
        sum += callCdecl(s, p, i) + (s.*q)(i, 1);
    printf("%d\n", sum);
    return 0;
}
