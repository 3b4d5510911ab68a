// Template arguments that point to data members of classes with several
// bases, with a virtual base, and with both: function templates and class
// templates of such arguments read and write the member they name, one
// instance per member (each keeps its own count), the same member named
// twice is one instance, and a null argument is an instance of its own.
extern "C" int printf(const char *, ...);

struct A { int a; };
struct B { int b; };
struct Several : A, B { int s; int t; };
struct Virtual : virtual A { int v; int w; };
struct Both : B, virtual A { int x; };
struct Deeper : Virtual { int y; };

template <class C, int C::*p> int get(C &o) { return o.*p; }
template <int Virtual::*p> int bump(Virtual &o) { static int calls; ++calls; o.*p += 10; return calls; }
template <int Several::*p> struct Field {
    static int made;
    int read(const Several &o) const { return o.*p; }
    Field() { ++made; }
};
template <int Several::*p> int Field<p>::made;
template <int Virtual::*p> struct VField {
    int read(const Virtual &o) const { return o.*p; }
    static int count() { static int n; return ++n; }
};
template <int Both::*p> struct BField { int twice(const Both &o) const { return 2 * (o.*p); } };
template <int Deeper::*p> int deep(Deeper &o) { return o.*p; }

int main()
{
    Several s;
    s.a = 1; s.b = 2; s.s = 3; s.t = 4;
    Virtual v;
    v.a = 5; v.v = 6; v.w = 7;
    Both b;
    b.a = 8; b.b = 9; b.x = 10;
    Deeper d;
    d.a = 11; d.v = 12; d.w = 13; d.y = 14;

    printf("%d %d %d %d\n", get<Several, &Several::s>(s), get<Several, &Several::t>(s),
           get<Virtual, &Virtual::v>(v), get<Virtual, &Virtual::w>(v));
    printf("%d %d\n", get<Both, &Both::x>(b), deep<&Deeper::y>(d));
    printf("%d %d %d\n", bump<&Virtual::v>(v), bump<&Virtual::w>(v), bump<&Virtual::v>(v));
    printf("%d %d\n", v.v, v.w);

    Field<&Several::s> f1, f2;
    Field<&Several::t> f3;
    printf("%d %d %d %d\n", f1.read(s), f3.read(s), Field<&Several::s>::made, Field<&Several::t>::made);
    VField<&Virtual::v> g1;
    VField<&Virtual::w> g2;
    printf("%d %d\n", g1.read(v), g2.read(v));
    printf("%d %d %d %d\n", VField<&Virtual::v>::count(), VField<&Virtual::w>::count(),
           VField<&Virtual::v>::count(), VField<(int Virtual::*)0>::count());
    BField<&Both::x> h;
    printf("%d\n", h.twice(b));
    (void)f2;
    return 0;
}
