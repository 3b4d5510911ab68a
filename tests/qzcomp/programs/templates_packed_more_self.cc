// Member bodies of class templates that name the class through a typedef
// of it (`typedef Box self_type;`): locals, copies, casts, results and
// parameters of that type, and a class the template declares named through
// a typedef too. The argument types differ in size and alignment, and one
// has a destructor that prints. Under the ISO template rules the bodies are
// read where the class is defined, the typedef naming each instance's own
// class.
#include "units/templates_packed_more.h"

template <class T> struct Box {
    typedef Box self_type;
    struct Tag {
        int id;
        Tag(int i) : id(i) {}
    };
    typedef Tag tag_type;
    T v;
    int n;
    Box(T x, int k) : v(x), n(k) {}
    self_type copy() const
    {
        self_type r(*this);
        r.n += 1;
        return r;
    }
    self_type merged(const self_type &o) const
    {
        self_type r = *this;
        r.v = r.v + o.v;
        r.n = n * 10 + o.n;
        return r;
    }
    int sized() const { return int(sizeof(self_type)) + int(sizeof(tag_type)); }
    int made() const { return self_type(v, 4).n + self_type(*this).copy().n; }
    int tagged() const
    {
        tag_type t(n);
        tag_type u = tag_type(t.id + 5);
        return t.id * 100 + u.id;
    }
    self_type *self() { return this; }
};

template <class T> void show(const char *name, const T &a, const T &b)
{
    printf("%s:\n", name);
    Box<T> x(a, 1), y(b, 2);
    Box<T> c = x.copy();
    printf(" copy %d %d\n", c.n, int(c.v));
    Box<T> m = x.merged(y);
    printf(" merged %d %d\n", m.n, int(m.v));
    printf(" sized %d made %d tagged %d self %d\n", x.sized(), x.made(), x.tagged(), x.self()->n);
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
