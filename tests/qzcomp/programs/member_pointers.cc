// Pointers to data members: read and written through .* and ->*, passed
// to functions, chosen by ?:, converted from a base to a derived class and
// compared with null. Member functions are not used: their pointers are
// called through the target runtime's helpers.
struct P {
    int p0;
    int p1;
};
struct B {
    int b0;
    int b1;
};
struct D : P, B {
    int d;
};

static int read(D *o, int D::*m) { return o->*m; }

static int D::*pick(int which) { return which ? &D::d : &D::p0; }

// A member pointer held in a const object is itself const.
struct Pick {
    int D::*field;
};
static int viaConst(const D &d, const Pick &k) { return d.*k.field; }

static D o;

extern "C" int main() {
    o.p0 = 1;
    o.p1 = 2;
    o.b0 = 3;
    o.b1 = 4;
    o.d = 5;
    int D::*m = &D::p1;
    int B::*bm = &B::b1;
    int D::*fromBase = bm;
    int D::*none = 0;
    int sum = o.*m + read(&o, fromBase) * 10 + read(&o, &D::d) * 100;
    D *p = &o;
    p->*m = 7;
    sum += o.p1 * 1000;
    sum += (p->*pick(1)) * 10000 + (p->*pick(0)) * 100000;
    if (none == 0 && m != 0 && fromBase != none && !none)
        sum += 1000000;
    int B::*zero = 0;
    int D::*stillNone = zero;
    if (stillNone == 0 && &P::p0 != 0)
        sum += 2000000;
    const Pick k = {&D::b0};
    if (viaConst(o, k) != 3)
        return 2;
    return sum == 3157542 ? 0 : 1;
}
