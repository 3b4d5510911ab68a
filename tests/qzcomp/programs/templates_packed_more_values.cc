// Member bodies of class templates that call, on an object other than
// `this`, members giving the class by value (`other.clone()`,
// `p->copy()`) or taking it by value (`a.combine(b)`), and use what they
// give: its members, calls on it, locals made from it and returns of it.
// The argument types differ in size and alignment, and one has a
// destructor that prints, so that some instances pass and return the class
// in registers and others through the caller's copy and storage, and the
// temporaries' destructions show where each ends (a copy passed by value
// is its own statement's, which the Microsoft rules end in the callee). Under the ISO template
// rules the bodies are read where the class is defined.
#include "units/templates_packed_more.h"

template <class T> struct Cell {
    T v;
    int n;
    Cell(T x, int k) : v(x), n(k) {}
    Cell clone() const { return Cell(v, n + 1); }
    Cell<T> copy() const { return Cell<T>(v + v, n * 2); }
    Cell combine(Cell o) const { return Cell(v + o.v, n + o.n); }
    int get() const { return int(v) + n; }
    int fromOther(const Cell &other) const { return other.clone().n + other.clone().get(); }
    int fromPointer(const Cell *p) const
    {
        Cell<T> c = p->copy();
        return c.get() + p->copy().n;
    }
    int combined(const Cell &a, Cell b) const
    {
        Cell r = a.combine(b);
        Cell s = combine(a.clone());
        return r.get() + s.n;
    }
    Cell chain(Cell *p) const
    {
        Cell a = p->clone();
        return a.combine(clone());
    }
    int local(Cell &r) const
    {
        Cell x = r.clone();
        Cell y(x.v, 0);
        Cell z = x.combine(r);
        y = z;
        r.n += 1;
        return x.n * 100 + y.n;
    }
};

template <class T> void show(const char *name, const T &a, const T &b)
{
    printf("%s:\n", name);
    Cell<T> x(a, 1), y(b, 2);
    printf(" other %d\n", x.fromOther(y));
    printf(" pointer %d\n", x.fromPointer(&y));
    int combined = x.combined(x, y);
    printf(" combined %d\n", combined);
    Cell<T> c = x.chain(&y);
    printf(" chain %d %d\n", c.n, c.get());
    printf(" local %d %d\n", x.local(y), y.n);
}

int main()
{
    show<char>("char", 'A', 2);
    show<int>("int", 70, 7);
    show<double>("double", 2.75, 0.5);
    Loud a(9), b(4);
    show<Loud>("Loud", a, b);
    return 0;
}
