// Member bodies of class templates that use pointers to members, read where
// the class is defined: pointers to a base's members converted to pointers
// to members of the class (`int D::*m = &P::q;`, `void (D::*pf)() =
// &P::f;`) beside a dependent base, behind a base that does not lie at 0
// and through a virtual base, and pointers to the class's own members
// applied to `this` and to other objects (`this->*q`, `(o.*pf)(a)`), in
// classes with and without virtual functions and virtual bases, whose data
// members of a parameter's type move the others in each instance.
// Each body first calls `road(0)`: read at the definition (under the ISO
// template rules, the `_iso` twin) it calls the `road(long)` declared before
// the templates, as clang's own parsing does; read again for each instance
// (without them, and in clang's Microsoft-compatible build) it finds the
// `road(int)` declared after them, which prints.
#include "units/templates_packed_member_pointers.h"

struct P {
    int p, q;
    P() : p(1), q(2) {}
    void f() { q += 10; }
    int g(int k) const { return p * 100 + q + k; }
};

struct Pad {
    char pad[3];
    Pad() { pad[0] = 'x'; }
};

// The base's members in the class: beside a dependent base, behind a base
// that does not lie at 0 (whose own members a parameter's type moves),
// and beside a virtual base in a class with virtual functions (a pointer
// to a virtual base's member converts to none of the class's).
template <class B> struct Dep : B, P {
    int n;
    Dep() : n(5) {}
    int use()
    {
        road(0);
        int Dep::*m = &P::q;
        void (Dep::*pf)() = &P::f;
        int (Dep::*pg)(int) const = &P::g;
        (this->*pf)();
        this->*m += 1;
        return this->*m + (this->*pg)(n);
    }
    // Back to the base's pointers, compared, and null.
    int back()
    {
        road(0);
        int Dep::*k = &P::q;
        int P::*b = static_cast<int P::*>(k);
        int (P::*pg)(int) const = static_cast<int (P::*)(int) const>(&Dep::g);
        return this->*b + (k == &P::q) * 10 + (k != &P::p) * 100 + (&Dep::n == &Dep::n) * 1000 + (this->*pg)(7);
    }
    int nulls()
    {
        road(0);
        int Dep::*z = 0;
        void (Dep::*zf)() = 0;
        int r = !z + (z == 0) * 2 + !zf * 4;
        z = &P::p;
        zf = &P::f;
        return r + (z ? 8 : 0) + (zf ? 16 : 0) + this->*z * 32;
    }
};

template <class T> struct Off : Pad, P {
    T t;
    int n;
    Off(T x) : t(x), n(4) {}
    int use()
    {
        road(0);
        int Off::*m = &P::q;
        void (Off::*pf)() = &P::f;
        (this->*pf)();
        return this->*m * 10 + (this->*(&Off::n)) + int(t);
    }
    int other(Off &o) const
    {
        road(0);
        int Off::*m = &P::p;
        int (Off::*pg)(int) const = &P::g;
        o.*m = 3;
        return (o.*pg)(n) + o.*m;
    }
};

template <class T> struct Virt : Pad, P, virtual V {
    T t;
    Virt(T x) : t(x) {}
    virtual ~Virt() {}
    virtual int use()
    {
        road(0);
        int Virt::*m = &P::q;
        void (Virt::*pf)() = &P::f;
        int (Virt::*pg)(int) const = &P::g;
        (this->*pf)();
        return this->*m * 100 + (this->*pg)(v) + int(t);
    }
};

// Pointers to the class's own members: data members placed after one of a
// parameter's type, and member functions, a virtual one among them.
template <class T> struct Own {
    T t;
    int x, y;
    Own(T v) : t(v), x(2), y(3) {}
    int add(int a) const { return x + y * a; }
    void bump() { ++x; }
    int use(int a)
    {
        road(0);
        int Own::*q = &Own::y;
        int (Own::*pf)(int) const = &Own::add;
        void (Own::*pb)() = &Own::bump;
        (this->*pb)();
        this->*q += a;
        return this->*q * 100 + (this->*pf)(a) + this->*(&Own::x);
    }
    int other(const Own &o, Own *p, int a) const
    {
        road(0);
        int Own::*q = &Own::x;
        int (Own::*pf)(int) const = &Own::add;
        return o.*q + (o.*pf)(a) * 10 + (p->*pf)(a) * 1000 + p->*q;
    }
    // A pointer to the member of the parameter's type, and pointers applied
    // to a local pointer to the class.
    int typed()
    {
        road(0);
        T Own::*pt = &Own::t;
        int Own::*py = &Own::y;
        this->*pt = T(int(this->*pt) + 1);
        Own *self = this;
        return int(this->*pt) + self->*py * 10 + self->*(&Own::x) * 100;
    }
};

template <class T> struct OwnVirt : Pad, virtual V {
    T t;
    int x;
    OwnVirt(T v) : t(v), x(6) {}
    virtual ~OwnVirt() {}
    virtual int twice(int a) const { return x * 2 + a; }
    int use(int a)
    {
        road(0);
        int OwnVirt::*q = &OwnVirt::x;
        int (OwnVirt::*pf)(int) const = &OwnVirt::twice;
        this->*q += a;
        return (this->*pf)(a) * 100 + this->*q + v + int(t);
    }
    int other(const OwnVirt &o, int a) const
    {
        road(0);
        int (OwnVirt::*pf)(int) const = &OwnVirt::twice;
        return (o.*pf)(a) + o.*(&OwnVirt::x);
    }
};

// An override of the virtual function above, which the pointer to the
// base's member calls through the object's table.
template <class T> struct Over : OwnVirt<T> {
    Over(T v) : OwnVirt<T>(v) {}
    int twice(int a) const { return a - 1; }
};

// A function template reaching a base's members through a pointer to its
// parameter's type.
template <class T> int through(T *p)
{
    road(0);
    int P::*m = &P::q;
    int (P::*g)(int) const = &P::g;
    return p->*m + (p->*g)(1);
}

int road(int)
{
    printf("  read again for this instance\n");
    return 0;
}

template <class T> void show(const char *name, const T &value)
{
    printf("%s:\n", name);
    Dep<Front<T> > d;
    printf(" Dep %d %d %d\n", d.use(), d.back(), d.nulls());
    printf(" through %d\n", through(&d));
    Off<T> o(value), p(value);
    printf(" Off %d %d %d\n", o.use(), o.other(p), p.p);
    Virt<T> v(value);
    printf(" Virt %d\n", v.use());
    Own<T> a(value), b(value);
    b.x = 9;
    printf(" Own %d %d %d\n", a.use(2), a.other(b, &b, 3), b.typed());
    OwnVirt<T> w(value);
    Over<T> over(value);
    printf(" OwnVirt %d %d %d\n", w.use(1), w.other(over, 5), over.use(2));
}
