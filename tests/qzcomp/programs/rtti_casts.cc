// Run-time types: dynamic_cast down, up, across to a second base, to void*,
// through virtual bases and failing to null; typeid of classes, of
// polymorphic objects through base references, of other types and
// pointers, also compared with the second unit's; and the results of the
// other three named casts.
#include "../../runtime/typeinfo.h"
#include "units/rtti_casts.h"

extern "C" int printf(const char *, ...);
extern "C" int strcmp(const char *, const char *);

struct Plain { int p; };
struct L : Base { int l; L() : l(11) {} };
struct R { int r; R() : r(22) {} virtual ~R() {} virtual int side() { return r; } };
// Only L leads to Base; R is a separate polymorphic base, so going between Base and R needs a
// run-time lookup and a pointer adjustment.
struct Both : L, R { int both; Both() : both(33) {} };
struct V1 : virtual Base { int v1; V1() : v1(44) {} };
struct V2 : virtual Base { int v2; V2() : v2(55) {} };
// V1 and V2 inherit Base virtually, so a Diamond holds one Base. That keeps casts up to it
// unambiguous, and casts down from it need dynamic_cast, since static_cast cannot leave a virtual
// base.
struct Diamond : V1, V2 { int d; Diamond() : d(66) {} };
// The conversion to Base runs through the private L, so only a member such as asBase can make it.
struct Hidden : private L, public R { int h; Hidden() : h(77) {} Base *asBase() { return this; } };
struct NonPoly { int n; };

// The deleting destructors of the polymorphic classes name it; nothing here
// is on the heap.
void operator delete(void *) {}

// Byte distance from q to p; both must point into the same object.
static int at(const void *p, const void *q) { return int((const char *)p - (const char *)q); }

// Each row prints 1 for a correct pointer or reads a member through the result, with -1 standing
// for null. A cast that lands at a wrong offset therefore shows up as a wrong member value.
static void dynamics()
{
    Both both;
    Base *b = &both;
    L *l = dynamic_cast<L *>(b);
    printf("down %d %d\n", l != 0, l ? l->l : -1);
    Both *whole = dynamic_cast<Both *>(b);
    printf("down to most derived %d\n", whole == &both);
    R *r = dynamic_cast<R *>(b);
    // The virtual call goes through the table of R, so 22 appears only if the pointer was really
    // moved to that subobject. The offset is compared, not printed, which keeps the output
    // independent of layout.
    printf("across %d %d offset %d\n", r != 0, r ? r->side() : -1, at(r, &both) == at(static_cast<R *>(&both), &both));
    Base *back = dynamic_cast<Base *>(r);
    printf("across back %d\n", back == b);
    printf("up %d\n", dynamic_cast<Base *>(&both) == b);
    // A cast to void* gives the start of the most derived object, so the one from r has to step
    // back over the L part.
    printf("void %d %d\n", dynamic_cast<void *>(r) == (void *)&both, dynamic_cast<void *>(b) == (void *)&both);
    Derived other;
    Base *ob = &other;
    // L and R are declared after the header that supplies Derived, so neither can be its base and
    // both casts give null.
    printf("fail %d %d\n", dynamic_cast<L *>(ob) == 0, dynamic_cast<R *>(ob) == 0);
    Base *none = 0;
    printf("null %d\n", dynamic_cast<L *>(none) == 0);
    // A reference cast has no null to return and would throw on failure; here the object does hold
    // an L, and 11 is printed.
    L &lr = dynamic_cast<L &>(*b);
    printf("reference %d\n", lr.l);
    const Base *cb = b;
    const R *cr = dynamic_cast<const R *>(cb);
    printf("const %d\n", cr != 0);

    Diamond dia;
    // Going by way of V2 would give the same address, because the Base is shared.
    Base *vb = static_cast<V1 *>(&dia);
    V2 *v2 = dynamic_cast<V2 *>(vb);
    printf("virtual %d %d\n", v2 != 0, v2 ? v2->v2 : -1);
    Diamond *dd = dynamic_cast<Diamond *>(vb);
    printf("virtual down %d %d\n", dd == &dia, dd ? dd->d : -1);
    V1 *v1 = dynamic_cast<V1 *>(v2);
    printf("virtual across %d %d\n", v1 == static_cast<V1 *>(&dia), v1 ? v1->v1 : -1);

    Hidden hid;
    Base *hb = hid.asBase();
#if !defined(__clang__)
    // Reached through a private base, the object is no R and no Hidden.
    // Wine's run time, which clang's build calls, does not look at access.
    if (dynamic_cast<R *>(hb) || dynamic_cast<Hidden *>(hb))
        printf("cast through a private base\n");
#else
    (void)hb;
#endif
    // From the public R the whole object is reachable, although its other base is private.
    R *hr = &hid;
    printf("public beside private %d\n", dynamic_cast<Hidden *>(hr) == &hid);
}

static void types()
{
    Both both;
    Derived derived;
    Base &rb = both, &rd = derived;
    // For an lvalue of polymorphic class typeid looks at the object, so rb and rd report Both and
    // Derived, not their declared Base.
    printf("dynamic type %d %d %d\n", typeid(rb) == typeid(Both), typeid(rd) == typeid(Derived), typeid(rb) != typeid(rd));
    // The first value is 0, as the object is a Both. The second is 1, as a pointer is not itself
    // polymorphic and keeps its static type.
    printf("static type %d %d\n", typeid(rb) == typeid(Base), typeid(&rb) == typeid(Base *));
    Plain plain;
    printf("plain %d\n", typeid(plain) == typeid(Plain));
    int i = 0;
    const int ci = 1;
    // typeid drops top-level const, so ci counts as int; const behind a pointer, in the next row,
    // stays part of the type.
    printf("ints %d %d %d\n", typeid(i) == typeid(int), typeid(ci) == typeid(int), typeid(i) != typeid(long));
    printf("pointers %d %d %d\n", typeid(&i) == typeid(int *), typeid(&ci) == typeid(const int *),
           typeid(int *) != typeid(const int *));
    printf("units %d %d %d %d\n", typeid(int) == IntType(), typeid(Derived) == DerivedType(),
           typeid(double *) == DoublePointerType(), typeid(char) != IntType());
    printf("dynamic in other unit %d\n", DynamicType(both) == typeid(Both));
    // The order of two types is unspecified, so the test only asks that exactly one of int and
    // long comes first, and that int does not precede itself: 1 0.
    printf("before %d %d\n", typeid(int).before(typeid(long)) != typeid(long).before(typeid(int)),
           typeid(int).before(typeid(int)));
    NonPoly np;
    printf("non-polymorphic %d\n", typeid(np) == typeid(NonPoly));

    // The readable names are our own; clang's run time writes Microsoft's.
    struct Row {
        // Keeping a pointer is valid because type_info objects live until the program ends.
        const type_info *type;
        const char *ours;
    } rows[] = {{&typeid(int), "int"}, {&typeid(Both), "Both"}, {&typeid(const char *), "const char *"},
                {&typeid(rb), "Both"}, {&typeid(unsigned long), "unsigned long"}};
    int good = 0;
    for (unsigned k = 0; k < sizeof rows / sizeof rows[0]; ++k)
#if defined(__clang__)
        good += rows[k].type->name()[0] != 0;
#else
        // A mismatch prints the actual name, and the comma expression then yields 0, so the row is
        // not counted.
        good += strcmp(rows[k].type->name(), rows[k].ours) == 0 || (printf("name %s\n", rows[k].type->name()), 0);
#endif
    printf("names %d of %d\n", good, int(sizeof rows / sizeof rows[0]));
}

enum Colour { red, green = 5 };

static void others()
{
    Derived d;
    Base *b = &d;
    Derived *sd = static_cast<Derived *>(b);
    // static_cast does no run-time check; it is valid only because b really points to a Derived.
    printf("static down %d %d\n", sd == &d, sd->derived);
    Base &rb = d;
    printf("static ref %d\n", static_cast<Derived &>(rb).derived);
    // Prints 3 5 1: the fraction is cut off, and 5 converts back to green.
    printf("static arith %d %d %d\n", static_cast<int>(3.75), static_cast<int>(green), static_cast<Colour>(5) == green);
    void *vp = &d;
    printf("static void %d\n", static_cast<Derived *>(vp) == &d);
    printf("static bool %d\n", static_cast<bool>(b));
    int x = 7;
    const int *cp = &x;
    // Writing through the cast pointer is defined only because x itself is not const; x becomes 8
    // here and 9 through the reference below.
    int *p = const_cast<int *>(cp);
    *p = 8;
    const int &cr = x;
    const_cast<int &>(cr) = 9;
    printf("const %d\n", x);
    // The round trip needs an unsigned long at least as wide as a pointer.
    unsigned long bits = reinterpret_cast<unsigned long>(&x);
    int *again = reinterpret_cast<int *>(bits);
    // The unsigned char is the lowest-addressed byte of x, 9 on a little-endian machine.
    printf("reinterpret %d %d\n", again == &x, *reinterpret_cast<unsigned char *>(&x));
    float f = 1.0f;
    // Shows the bits of the float, not its converted value: 3f800000 for 1.0f in IEEE format.
    printf("reinterpret ref %x\n", reinterpret_cast<unsigned &>(f));
    int (Derived::*pm) = &Derived::derived;
    printf("member %d\n", d.*static_cast<int Derived::*>(pm));
}

int main()
{
    dynamics();
    types();
    others();
    return 0;
}
