// Template arguments that point to members of classes laid out with empty
// bases, bit-fields, packed bases and covariant overriders: calls through
// the argument reach the named function with `this` on the object (virtual
// ones through the table, a covariant overrider giving its own result),
// data members are read and written through it, one instance per member,
// and a null argument of a class only declared is an instance of its own.
extern "C" int printf(const char *, ...);

struct Empty {};
struct Empty2 {};
struct A { int a; virtual int va() { return 100 + a; } };
struct B { int b; virtual int vb() { return 200 + b; } };

// B comes after the non-empty A, so a B pointer to a Spread differs from the Spread pointer. The
// overrider of vb reads x, which gives the right value only if the call ends up with the whole
// Spread as its object.
struct Spread : Empty, A, Empty2, B {
    int x;
    int own() { return x; }
    int vb() { return 300 + x; }
    virtual int vs() { return 400 + x; }
};
struct Hollow : Empty, virtual A {
    int h;
    int va() { return 500 + h; }
    virtual int vh() { return 600 + h; }
};
struct Bits : virtual A {
    char c1;
    int b1 : 3;
    // The zero-width field closes the unit holding b1. Bit-fields have no member pointers, so main
    // can name only the plain members around them as arguments.
    int : 0;
    char c2;
    short s1 : 4;
    int b2 : 4;
    char c3;
    int y;
};

#pragma pack(push, 1)
struct TightA { char t; virtual int ta() { return 700 + t; } };
struct TightB { char u; virtual int tb() { return 800 + u; } };
// With packing at 1, z follows the single char c without padding, so its offset need not be a
// multiple of four.
struct Tight : TightA, TightB {
    char c;
    int z;
    int tb() { return 900 + z; }
};
struct TightV : TightA, virtual TightB {
    char c;
    int w;
    int tb() { return 1000 + w; }
    int ta() { return 1100 + c; }
};
#pragma pack(pop)

struct R1 { int r1; };
struct R2 { int r2; };
struct RBoth : R1, R2 { int rb; };
struct Maker {
    R2 r;
    virtual R2 *make() { return &r; }
    virtual R1 *first() { return 0; }
    virtual int id() { return 1; }
};
struct MakerBoth : Maker {
    RBoth both;
    // R2 is the second base of RBoth, behind a non-empty R1, so a caller going through Maker needs
    // the returned address moved to the R2 part, while a caller going through MakerBoth gets the
    // RBoth itself.
    RBoth *make() { return &both; }
    RBoth *first() { return &both; }
    virtual int id2() { return 2; }
};
struct MakerMore : MakerBoth {
    RBoth more;
    RBoth *make() { return &more; }
};

struct Unseen;

template <int (Spread::*p)()> int callSpread(Spread &o) { return (o.*p)(); }
template <int (Hollow::*p)()> int callHollow(Hollow *o) { return (o->*p)(); }
template <int (Tight::*p)()> int callTight(Tight &o) { return (o.*p)(); }
template <int (TightV::*p)()> int callTightV(TightV &o) { return (o.*p)(); }
template <RBoth *(MakerBoth::*p)()> int made(MakerBoth &o) { return (o.*p)()->rb; }
template <int (MakerBoth::*p)()> int idOf(MakerBoth &o) { return (o.*p)(); }
// The argument must be a member Spread declares itself: &Spread::a has type int A::*, which does
// not convert to int Spread::* in a template argument.
template <int Spread::*m> struct SpreadField {
    static int get(const Spread &o) { return o.*m; }
    static void set(Spread &o, int v) { o.*m = v; }
};
template <int Hollow::*m> int readHollow(const Hollow &o) { return o.*m; }
template <int Bits::*m> int readBits(const Bits &o) { return o.*m; }
template <char Bits::*m> int readBitsChar(const Bits &o) { return o.*m; }
template <int Tight::*m> int readTight(const Tight &o) { return o.*m; }
template <int TightV::*m> int readTightV(const TightV &o) { return o.*m; }
template <int (Unseen::*p)()> struct UnseenCall { static int isNull() { return p == 0; } };
template <int Unseen::*m> int unseenField() { return m == 0 ? 7 : 8; }

int main()
{
    Spread s;
    s.a = 1; s.b = 2; s.x = 3;
    // Prints 3 303 403 3.
    printf("%d %d %d %d\n", callSpread<&Spread::own>(s), callSpread<&Spread::vb>(s), callSpread<&Spread::vs>(s),
           SpreadField<&Spread::x>::get(s));
    SpreadField<&Spread::x>::set(s, 30);
    printf("%d %d\n", s.x, callSpread<&Spread::vs>(s));

    Hollow h;
    h.a = 4; h.h = 5;
    // Hollow overrides va, so &Hollow::va is a member of Hollow and not of its virtual base; the
    // line prints 505 605 5.
    printf("%d %d %d\n", callHollow<&Hollow::va>(&h), callHollow<&Hollow::vh>(&h), readHollow<&Hollow::h>(h));

    Bits t;
    t.a = 6; t.c1 = 7; t.b1 = 1; t.c2 = 8; t.s1 = 2; t.b2 = 3; t.c3 = 9; t.y = 10;
    // The bit-fields are read directly and sum to 1 + 2 + 3 = 6.
    printf("%d %d %d %d %d\n", readBits<&Bits::y>(t), readBitsChar<&Bits::c1>(t), readBitsChar<&Bits::c2>(t),
           readBitsChar<&Bits::c3>(t), t.b1 + t.s1 + t.b2);

    Tight g;
    g.t = 11; g.u = 12; g.c = 13; g.z = 14;
    TightV v;
    v.t = 15; v.u = 16; v.c = 17; v.w = 18;
    // Prints 914 14 1018 18 1117.
    printf("%d %d %d %d %d\n", callTight<&Tight::tb>(g), readTight<&Tight::z>(g), callTightV<&TightV::tb>(v),
           readTightV<&TightV::w>(v), callTightV<&TightV::ta>(v));

    MakerBoth m;
    m.both.rb = 19;
    m.both.r2 = 22;
    MakerMore mm;
    // The two rb values differ so that the output shows which make ran: the argument names
    // MakerBoth::make, but the call on mm dispatches to MakerMore and gives 21, not 20.
    mm.both.rb = 20;
    mm.more.rb = 21;
    printf("%d %d %d %d %d %d\n", made<&MakerBoth::make>(m), made<&MakerBoth::first>(m), made<&MakerBoth::make>(mm),
           idOf<&MakerBoth::id2>(m), idOf<&MakerBoth::id2>(mm), m.make()->r2);

    // Unseen has no members to name, so null is the argument here, cast to the exact parameter
    // type; prints 1 7.
    printf("%d %d\n", UnseenCall<(int (Unseen::*)())0>::isNull(), unseenField<(int Unseen::*)0>());
    return 0;
}
