// Calls through pointers to member functions: plain and virtual members, of
// the first and of a second base under multiple inheritance, a pointer
// converted from a base's member to the derived class, and a call on a base
// pointer that the overrider of the derived class answers.
extern "C" int printf(const char *, ...);

struct A {
    int a;
    A() : a(1) {}
    int fa(int x) { return a + x; }
    virtual int va(int x) { return 10 * a + x; }
};

struct B {
    int b;
    B() : b(2) {}
    int fb(int x) { return b * x; }
    virtual int vb(int x) { return 100 * b + x; }
    int twice(int x, int y) { return b * (x + y); }
};

struct C : A, B {
    int c;
    C() : c(3) {}
    int va(int x) { return 1000 + c + x; }
    int vb(int x) { return 2000 + c + x; }
    int fc(int x) { return a + b + c + x; }
};

static int call(C &obj, int (C::*p)(int), int x) { return (obj.*p)(x); }

extern "C" int main() {
    C obj;
    int (C::*p)(int) = &C::fa;
    printf("fa %d\n", (obj.*p)(5));
    p = &C::fb;
    printf("fb %d\n", (obj.*p)(5));
    p = &C::va;
    printf("va %d\n", (obj.*p)(5));
    p = &C::vb;
    printf("vb %d\n", call(obj, p, 6));
    printf("fc %d\n", call(obj, &C::fc, 7));
    int (B::*q)(int) = &B::vb;
    B *pb = &obj;
    printf("through base %d\n", (pb->*q)(8));
    int (B::*t)(int, int) = &B::twice;
    printf("twice %d\n", (pb->*t)(3, 4));
    int (C::*widened)(int, int) = t;
    printf("widened %d\n", (obj.*widened)(5, 6));
    return 0;
}
