// Derived-to-base conversions with more than one base: the pointer is
// adjusted to the base's part, a null pointer stays null (also converted
// back down from the base, by static_cast and by a cast), members of a base
// are called through the derived class, and pointers to different classes
// compare and meet in ?: once brought to the base.
extern "C" int printf(const char *, ...);

struct A {
    int a;
    int getA() const { return a; }
    void setA(int v) { a = v; }
};
struct B {
    int b;
    int getB() const { return b; }
    int twice() { return getB() * 2; }
};
struct C : A, B {
    int c;
    int sum() { return getA() + getB() + c + twice(); }
};
struct D : C {
    int d;
    int all() { return sum() + d; }
};

static C one, two;
static D deep;

static int readB(B *b) { return b ? b->getB() : -1; }
static int readRef(const B &b) { return b.getB(); }
static B *up(C *p) { return p; }
static int offsetOf(C *p) { return (int)((char *)(B *)p - (char *)p); }
static int pick(bool first, C *c, B *other) { return (first ? c : other)->getB(); }
static int same(B *b, C *c) { return b == c; }
static C *backToC(B *b) { return static_cast<C *>(b); }
static D *backToD(B *b) { return (D *)b; }
static const B &choose(bool first, C &c, B &other) { return first ? c : other; }

extern "C" int main() {
    one.setA(1);
    one.b = 2;
    one.c = 3;
    two.a = 4;
    two.b = 5;
    two.c = 6;
    deep.a = 10;
    deep.b = 20;
    deep.c = 30;
    deep.d = 40;
    C *pc = &one;
    B *pb = pc;
    A *pa = &one;
    C *none = 0;
    B *nb = none;
    printf("%d %d %d %d %d\n", one.sum(), readB(pc), readRef(one), pb->twice(), pa->getA());
    printf("%d %d %d %d\n", offsetOf(&one), readB(up(none)), nb == 0, up(pc) == pb);
    printf("%d %d %d %d\n", pick(true, &one, &two), pick(false, &one, &two), same(pb, &one), same(pb, &two));
    printf("%d %d %d\n", same(0, none), choose(true, one, two).getB(), choose(false, one, two).getB());
    B *fromDeep = &deep;
    printf("%d %d %d %d\n", deep.all(), fromDeep->getB(), readRef(deep), deep.getA());
    C *down = (C *)pb;
    printf("%d %d %d %d\n", ((B &)one).getB(), ((C &)*pb).sum(), down->getA(),
           (int)((char *)&(B &)one - (char *)&one));
    printf("%d %d %d %d\n", backToC(nb) == 0, backToD(nb) == 0, backToC(pb) == pc, backToD(fromDeep) == &deep);
    return pb->getB() + fromDeep->getB();
}
