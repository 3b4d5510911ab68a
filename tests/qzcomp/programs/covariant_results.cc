// Covariant results through a second base: a call through the base's slot
// gets the pointer to the base part of the result, a call through the
// derived class gets the derived pointer; the overrider is out of line or
// inline. Reference results likewise, also through a virtual base.
extern "C" int printf(const char *, ...);
struct A { int a; A() : a(1) {} virtual int id() { return 1; } };
struct B { int b; B() : b(2) {} virtual B *clone(); virtual int who() { return b; } };
B *B::clone() { printf("B::clone\n"); return this; }
struct D : A, B {
    int d;
    D() : d(3) {}
    D *clone();
    int who() { return 40 + d; }
};
D *D::clone() { printf("D::clone\n"); return this; }
struct E : A, B {
    inline E *clone();
    int who() { return 50; }
};
inline E *E::clone() { printf("E::clone\n"); return this; }

struct R { int r; R() : r(4) {} virtual R &self() { return *this; } };
struct S : A, R {
    int s;
    S() : s(5) {}
    S &self();
};
S &S::self() { return *this; }
struct V { virtual V &me() { return *this; } int v; };
struct W : virtual V {
    int w;
    W &me() { return *this; }
    virtual W &again() { return me(); }
};
int main()
{
    D d;
    B *pb = &d;
    B *c = pb->clone();
    printf("same %d who %d b %d\n", c == pb, c->who(), c->b);
    D *dd = d.clone();
    printf("derived %d %d\n", dd == &d, dd->d);
    E e;
    B *eb = &e;
    B *ec = eb->clone();
    printf("e %d %d\n", ec == eb, ec->who());
    S s;
    R *pr = &s;
    R &rr = pr->self();
    printf("ref %d %d %d\n", &rr == pr, rr.r, s.self().s);
    W w;
    V *pv = &w;
    printf("vref %d %d\n", &pv->me() == pv, &w.again() == &w);
    return 0;
}
