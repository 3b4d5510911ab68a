// A thrown pointer is copied without its own qualifiers and keeps its
// target's: `int *const` throws an `int *`, `const int *` and a pointer to
// a const class are caught by handlers for pointers to const, also as a
// base; a const object of class type is thrown as a copy.
extern "C" int printf(const char *, ...);

struct B {
    int b;
    B() : b(3) {}
};
struct D : B {
    int d;
    D() : d(4) {}
};

int g = 5;
const D cd;

int main()
{
    const int *p = &g;
    int *const q = &g;
    const int *const r = &g;
    int sum = 0;
    try { throw p; } catch (const int *x) { sum += *x; }
    try { throw q; } catch (int *x) { *x += 1; sum += *x; }
    try { throw r; } catch (const volatile int *x) { sum += *x; }
    try { throw &cd; } catch (const B *x) { sum += x->b; }
    try { throw &cd; } catch (const D *x) { sum += x->d; }
    try { throw cd; } catch (const D &x) { sum += x.b + x.d; }
    try { throw cd; } catch (B x) { sum += x.b; }
    printf("%d %d\n", sum, g);
    return sum != 34;
}
