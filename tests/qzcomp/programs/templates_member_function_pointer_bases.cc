// Template arguments that point to member functions of classes with several
// bases and with virtual bases: calls through the argument reach the named
// function with `this` on the object, virtual ones through the table (the
// overrider of a function of a second base or of a virtual base, in a
// class that shares its virtual-base table pointer with a base), one
// instance per member, and a null argument is an instance of its own.
extern "C" int printf(const char *, ...);

struct A { int a; int fa() { return a; } virtual int va() { return 100 + a; } };
struct B { int b; int fb() { return b; } virtual int vb() { return 200 + b; } };
struct Several : A, B {
    int s;
    int fs() { return s; }
    int fb() { return 10 * b; }
    virtual int vs() { return 300 + s; }
    int va() { return 400 + s; }
    int vb() { return 500 + s; }
};
struct Virtual : virtual A {
    int v;
    int fv() { return v; }
    virtual int vv() { return 600 + v; }
    int va() { return 700 + v; }
};
struct Both : B, virtual A {
    int x;
    int fx() { return x; }
    int vb() { return 800 + x; }
    int va() { return 900 + x; }
};
struct Later : Several { int vs() { return 1000 + s; } int vb() { return 1100 + s; } };
struct Sharing : B, Virtual {
    int z;
    int fz() { return z; }
    int vv() { return 1200 + z; }
    int vb() { return 1300 + z; }
};

template <int (Several::*p)()> int callSeveral(Several &o) { return (o.*p)(); }
template <int (Virtual::*p)()> int callVirtual(Virtual &o) { return (o.*p)(); }
template <int (Both::*p)()> int callBoth(Both *o) { return (o->*p)(); }
template <int (Sharing::*p)()> int callSharing(Sharing &o) { return (o.*p)(); }
template <int (Several::*p)()> int callOrNot(Several &o) { return p ? (o.*p)() : -1; }
template <int (Several::*p)()> struct SCall {
    static int calls;
    int run(Several &o) { ++calls; return (o.*p)(); }
};
template <int (Several::*p)()> int SCall<p>::calls;
template <int (Virtual::*p)()> struct VCall {
    int run(Virtual &o) const { return (o.*p)(); }
    static int isNull() { return p == 0; }
};
template <int (Both::*p)()> struct BCall { static int run(Both &o) { return (o.*p)(); } };

int main()
{
    Several s;
    s.a = 1; s.b = 2; s.s = 3;
    Virtual v;
    v.a = 4; v.v = 5;
    Both b;
    b.a = 6; b.b = 7; b.x = 8;
    Later l;
    l.a = 9; l.b = 10; l.s = 11;

    printf("%d %d %d %d %d\n", callSeveral<&Several::fs>(s), callSeveral<&Several::fb>(s),
           callSeveral<&Several::vs>(s), callSeveral<&Several::va>(s), callSeveral<&Several::vb>(s));
    printf("%d %d %d\n", callSeveral<&Several::vs>(l), callSeveral<&Several::vb>(l), callSeveral<&Several::fb>(l));
    printf("%d %d %d\n", callVirtual<&Virtual::fv>(v), callVirtual<&Virtual::vv>(v), callVirtual<&Virtual::va>(v));
    printf("%d %d %d\n", callBoth<&Both::fx>(&b), callBoth<&Both::vb>(&b), callBoth<&Both::va>(&b));
    Sharing h;
    h.a = 12; h.b = 13; h.v = 14; h.z = 15;
    printf("%d %d %d %d\n", callSharing<&Sharing::fz>(h), callSharing<&Sharing::vv>(h), callSharing<&Sharing::vb>(h),
           callVirtual<&Virtual::vv>(h));
    printf("%d %d %d\n", callOrNot<&Several::vb>(s), callOrNot<&Several::fb>(l), callOrNot<(int (Several::*)())0>(s));

    SCall<&Several::fs> c1, c2;
    SCall<&Several::vb> c3;
    printf("%d %d %d\n", c1.run(s) + c2.run(s), c3.run(s), c3.run(l));
    printf("%d %d\n", SCall<&Several::fs>::calls, SCall<&Several::vb>::calls);
    VCall<&Virtual::va> w1;
    VCall<&Virtual::fv> w2;
    printf("%d %d %d %d\n", w1.run(v), w2.run(v), VCall<&Virtual::vv>::isNull(),
           VCall<(int (Virtual::*)())0>::isNull());
    printf("%d %d\n", BCall<&Both::vb>::run(b), BCall<&Both::fx>::run(b));
    return 0;
}
