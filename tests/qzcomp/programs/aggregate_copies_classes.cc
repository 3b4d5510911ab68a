// Whole-class assignments split into member copies: bases before members,
// nested classes, copies between locals in a loop; classes whose copy stays
// whole (a table pointer, a user-written assignment, a union member).
#pragma opt_decomposeaggregates on
extern "C" int printf(const char *, ...);

struct Base { int id; short tag; };
struct Point { int x, y; };
struct Shape : Base { Point at; char kind; long long area; int *owner; };
struct Poly { virtual int sides() const { return n; } int n; };
struct Counted {
    int value, copies;
    Counted &operator=(const Counted &o) { value = o.value; copies = o.copies + 1; return *this; }
};
struct Tagged { int which; union { int i; float f; } u; };

static int owner_slot = 9;

static long long shapes(int rounds)
{
    Shape a, b;
    a.id = 1; a.tag = 2; a.at.x = 3; a.at.y = 4; a.kind = 'k'; a.area = 0x500000006LL; a.owner = &owner_slot;
    long long sum = 0;
    for (int i = 0; i < rounds; ++i) {
        b = a;
        a.at.x += b.id;
        a.area += b.at.y;
        sum += b.at.x + b.tag + b.kind + *b.owner + (b.area >> 32);
    }
    return sum + a.area;
}

struct Square : Poly { int sides() const { return 4; } };

static int polys()
{
    Square s, t;
    s.n = 7;
    t.n = 1;
    t = s;
    Poly &p = t;
    return p.sides() * 100 + t.n;
}

static int counted()
{
    Counted a = {5, 0}, b = {0, 0};
    b = a;
    b = a;
    return b.value * 10 + b.copies;
}

static int tagged()
{
    Tagged a, b;
    a.which = 3;
    a.u.i = 77;
    b = a;
    return b.which * 1000 + b.u.i;
}

int main()
{
    printf("%lld\n", shapes(5));
    printf("%d %d %d\n", polys(), counted(), tagged());
    return 0;
}
