// Pointers to members of a base whose place in a class template depends on
// the parameters: a base after a dependent one (`D : T, P`), and a base
// beside a virtual one in a class with its own table pointer and a member
// of a parameter's type (`E : P, virtual V`), where each instance's
// alignment places it. The bodies take the members' addresses through the
// base (`&P::q`, `&D<T>::P::q`, `&D::q`), data members and member
// functions, use them through `this` and through other objects, and convert
// them to pointers to members of the class itself (`int D::*m = &P::q`),
// whose offset each instance has. The argument types differ in size and
// alignment, and one has a destructor that prints.
// Each body first calls `road(0)`: read at the definition (the `_iso`
// twin) it calls the `road(long)` declared before the templates, as clang's
// own parsing does; read again for each instance it finds the `road(int)`
// declared after them, which prints.
#include "units/templates_packed_member_pointers.h"

struct P {
    int p, q;
    P() : p(1), q(2) {}
    int get() const { return q * 10 + p; }
    int add(int k) const { return p + k; }
};

template <class B> struct D : B, P {
    int n;
    D() : n(5) {}
    int direct() const
    {
        road(0);
        int P::*m = &P::q;
        int (P::*g)() const = &P::get;
        return this->*m + (this->*g)() + this->*(&P::p);
    }
    int qualified() const
    {
        road(0);
        return this->*(&D<B>::P::q) + (this->*(&D<B>::P::add))(4) + this->*(&D::p);
    }
    int other(const D &o, const D *ptr) const
    {
        road(0);
        int P::*m = &D::q;
        int (P::*h)(int) const = &P::add;
        return o.*m + (ptr->*h)(o.n) + ptr->*(&P::p);
    }
    int converted()
    {
        road(0);
        int D::*m = &P::q;
        int (D::*g)() const = &P::get;
        this->*m += 1;
        return this->*m + (this->*g)() + this->*(&D::n);
    }
};

template <class T> struct E : P, virtual V {
    T t;
    E(T x) : t(x) {}
    virtual ~E() {}
    virtual int direct() const
    {
        road(0);
        int P::*m = &P::q;
        int (P::*g)() const = &P::get;
        return this->*m + (this->*g)() + this->*(&E<T>::P::p) + v;
    }
    int other(const E &o) const
    {
        road(0);
        int P::*m = &E::p;
        return o.*m + (o.*(&P::add))(int(o.t)) + o.v;
    }
    int converted()
    {
        road(0);
        int E::*m = &P::q;
        int (E::*g)() const = &P::get;
        this->*m = 4;
        return this->*m + (this->*g)();
    }
};

int road(int)
{
    printf("  read again for this instance\n");
    return 0;
}

template <class T> void show(const char *name, const T &value)
{
    printf("%s:\n", name);
    D<Front<T> > d;
    D<Front<T> > o;
    o.p = 6;
    printf(" D %d %d %d %d\n", d.direct(), d.qualified(), d.other(o, &o), d.converted());
    E<T> e(value);
    E<T> f(value);
    f.q = 9;
    printf(" E %d %d %d\n", e.direct(), e.other(f), e.converted());
}
