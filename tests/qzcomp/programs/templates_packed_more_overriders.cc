// Class templates whose parameter brings their base (`template <class B>
// struct D : B`), with members declared without `virtual` that override
// the base's virtual functions in the instances whose base has them: called
// through a pointer or reference to the base they go to the instance's
// overrider, and called on the class's object directly. Other instances, of
// bases without virtual functions, keep them plain. The overriders' bodies
// use the class's own members and the base's through `this->`. Under the
// ISO template rules the bodies are read where the class is defined.
#include "units/templates_packed_more.h"

struct Shape {
    int id;
    Shape(int i = 1) : id(i) {}
    virtual ~Shape() { printf("  ~Shape %d\n", id); }
    virtual int area() const { return 0; }
    virtual const char *name() const { return "shape"; }
};

struct Counter {
    char id;
    Counter() : id('c') {}
    virtual int area() const { return -1; }
};

struct Plain {
    double id;
    Plain() : id(2.5) {}
    int area() const { return -2; }
};

template <class B> struct Sized : B {
    int w, h;
    Sized(int x, int y) : w(x), h(y) {}
    ~Sized() { printf("  ~Sized %d\n", w); }
    int area() const { return w * h + int(this->id); }
    const char *name() const { return "sized"; }
    int twice() const { return w * 2; }
};

template <class T, class B> struct Holder : B {
    T v;
    Holder(T x) : v(x) {}
    int area() const { return int(v) * 3; }
};

int viaShape(const Shape &s) { return s.area(); }
int viaCounter(const Counter *c) { return c->area(); }

int main()
{
    {
        Sized<Shape> s(3, 4);
        Shape *p = &s;
        printf("shape %d %d %s %d\n", p->area(), viaShape(s), p->name(), s.twice());
    }
    Sized<Counter> c(5, 6);
    printf("counter %d %d %d\n", viaCounter(&c), c.area(), c.twice());
    Sized<Plain> q(7, 2);
    Plain &pl = q;
    printf("plain %d %d\n", pl.area(), q.area());
    Holder<char, Counter> hc('a');
    Holder<double, Counter> hd(2.5);
    Holder<int, Plain> hp(7);
    printf("holders %d %d %d %d\n", viaCounter(&hc), viaCounter(&hd), hp.area(), static_cast<Plain &>(hp).area());
    {
        Holder<int, Shape> *h = new Holder<int, Shape>(11);
        Shape *s = h;
        printf("holder shape %d %s\n", s->area(), s->name());
        delete s;
    }
    return 0;
}
