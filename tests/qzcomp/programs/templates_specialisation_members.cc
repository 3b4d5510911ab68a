// Members of explicit specialisations and member templates defined outside
// their classes: a member template of an explicitly specialised class with a
// template template parameter, defined in the class and outside it (named in
// its parameters and in its body); explicit specialisations of a member class
// template, of the primary's member template for one instance and of the
// specialised class's own; a member function template specialised for one
// argument; a member class template of a class template defined outside it,
// also for an instance made before the definition; a member template of an
// explicit specialisation defined outside it; the member template of one
// instance given a definition of its own, which the instance's typedef names
// too; a member class of one instance defined apart, with its constructor
// defined outside; partial specialisations of a member template of a plain
// class and of a class template declared outside them, whose bodies name
// the class's members and parameters; and
// conversion templates of an explicit specialisation, one returning a
// reference and defined outside, chosen by explicit conversions to
// references and values and by a reference's initialisation.
extern "C" int printf(const char *, ...);

template <class T> struct Box {
    T value;
    int size() const { return int(sizeof(T)); }
};
template <class T> struct Pair {
    T first, second;
    int size() const { return 2 * int(sizeof(T)); }
};

template <class T> struct Holder {
    int tag() const { return 1; }
};
template <> struct Holder<int> {
    int base;
    template <template <class> class C> int inside() const
    {
        C<double> c;
        return base + c.size();
    }
    template <template <class> class C> int outside(const C<char> &c) const;
    template <template <class> class C, class U> int deduced(const C<U> &c) const { return base * c.size(); }
};
template <template <class> class C> int Holder<int>::outside(const C<char> &c) const
{
    C<short> other;
    return base + c.size() * 100 + other.size();
}

template <class T> struct Outer {
    template <class U> struct Inner {
        int id() const { return 10 + int(sizeof(U)); }
    };
    template <class U> int pick(U) const { return 100 + int(sizeof(T)); }
};
template <> struct Outer<int> {
    template <class U> struct Inner {
        int id() const { return 20 + int(sizeof(U)); }
    };
    template <class U> int pick(U) const { return 200; }
};
template <> template <> struct Outer<int>::Inner<int> {
    int id() const { return 30; }
};
template <> template <> struct Outer<char>::Inner<int> {
    int id() const { return 40; }
};
template <> template <> int Outer<int>::pick<char>(char) const { return 300; }
template <> template <> int Outer<char>::pick<char>(char) const { return 400; }

template <class T> struct Table {
    T cell;
    template <class U> struct Row;
    template <class U> struct Column;
};
// Table<long> is complete before its member templates are defined.
enum { kTableLong = sizeof(Table<long>) };
template <class T> template <class U> struct Table<T>::Row {
    T key;
    U value;
    int width() const { return int(sizeof(T)) * 10 + int(sizeof(U)); }
};
template <class X> template <class Y> struct Table<X>::Column {
    Row<Y> row;
    int width() const { return row.width() + 1000; }
};

template <class T> struct Spec {
    template <class U> struct Part {
        int kind() const { return 1; }
    };
};
template <> struct Spec<int> {
    template <class U> struct Part;
    template <class U> int count(U) const;
};
template <class U> struct Spec<int>::Part {
    int kind() const { return 50 + int(sizeof(U)); }
};
template <class U> int Spec<int>::count(U) const { return int(sizeof(U)) * 3; }
template <> struct Spec<int>::Part<char> {
    int kind() const { return 60; }
};

template <class T> struct Chain {
    template <class U> struct Link {
        typedef T result;
        int hop() const { return 1; }
    };
    typedef Link<int> first;
    int start() const
    {
        Link<char> link;
        return link.hop();
    }
};
template <> template <class U> struct Chain<int>::Link {
    typedef double result;
    virtual int hop() const { return 7 + int(sizeof(U)); }
};

template <class T> struct Shell {
    struct Core;
    int depth() const { return 1; }
};
template <> struct Shell<int>::Core {
    int level;
    Core();
};
Shell<int>::Core::Core() : level(9) {}

struct Registry {
    typedef short Code;
    template <class T> struct Entry {
        int weight() const { return 1; }
    };
};
template <class T> struct Registry::Entry<T *> {
    Code code;
    T *target;
    int weight() const { return 70 + int(sizeof(code)); }
};

template <class T> struct Grid {
    template <class U> struct Cell {
        int kind() const { return 1; }
    };
};
template <class T> template <class U> struct Grid<T>::Cell<U *> {
    T t;
    int kind() const { return 100 + int(sizeof(T)) * 10 + int(sizeof(U)); }
};
template <class T> template <class U> struct Grid<T>::Cell<const U> {
    int kind() const { return 200 + int(sizeof(T)); }
};

template <class T> struct Handle {
    T v;
};
template <class T> struct Copy {
    T v;
};
template <class T> struct Source {
    int n;
};
template <> struct Source<int> {
    Handle<int> hi;
    Handle<char> hc;
    template <class U> operator Handle<U> &();
    template <class U> operator Copy<U>() const
    {
        Copy<U> c;
        c.v = U(sizeof(U) * 3);
        return c;
    }
};
template <class U> Source<int>::operator Handle<U> &()
{
    hi.v = 11;
    hc.v = 'x';
    return sizeof(U) == 1 ? *reinterpret_cast<Handle<U> *>(&hc) : *reinterpret_cast<Handle<U> *>(&hi);
}

int main()
{
    Holder<int> h;
    h.base = 5;
    Pair<char> pc;
    Box<int> bi;
    printf("holder %d %d %d %d\n", h.inside<Box>(), h.inside<Pair>(), h.outside(pc), h.deduced(bi));
    printf("holder %d\n", Holder<char>().tag());

    Outer<int>::Inner<int> a;
    Outer<char>::Inner<int> b;
    Outer<int>::Inner<char> c;
    Outer<char>::Inner<char> d;
    Outer<int> oi;
    Outer<char> oc;
    printf("outer %d %d %d %d\n", a.id(), b.id(), c.id(), d.id());
    printf("pick %d %d %d %d\n", oi.pick('x'), oi.pick(1), oc.pick('x'), oc.pick(1));

    Table<long>::Row<char> r1;
    Table<short>::Row<double> r2;
    Table<char>::Column<int> col;
    printf("table %d %d %d %d\n", r1.width(), r2.width(), col.width(), int(kTableLong));

    Spec<int>::Part<short> sp;
    Spec<int>::Part<char> sc;
    Spec<char>::Part<short> other;
    Spec<int> s;
    printf("spec %d %d %d %d\n", sp.kind(), sc.kind(), other.kind(), s.count(2.0));

    Chain<int>::first::result x = 2.5;
    Chain<int>::Link<short> link;
    Chain<int> ci;
    Chain<char>::first::result y = 'q';
    printf("chain %d %d %d %d\n", int(x * 2), link.hop(), ci.start(), int(sizeof(y)));

    Shell<int>::Core core;
    printf("shell %d %d\n", core.level, Shell<int>().depth());
    printf("registry %d %d %d\n", Registry::Entry<int>().weight(), Registry::Entry<char *>().weight(),
           int(sizeof(Registry::Entry<double *>)));
    printf("grid %d %d %d %d\n", Grid<int>::Cell<int>().kind(), Grid<int>::Cell<short *>().kind(),
           Grid<char>::Cell<double *>().kind(), Grid<short>::Cell<const int>().kind());

    Source<int> src;
    Handle<int> &hr = static_cast<Handle<int> &>(src);
    const Handle<char> &hcr = static_cast<const Handle<char> &>(src);
    Handle<int> hv = static_cast<Handle<int> >(src);
    const Copy<short> &cr = static_cast<const Copy<short> &>(src);
    Copy<int> cv = static_cast<Copy<int> >(src);
    Handle<int> &bound = src;
    hr.v += 1;
    printf("source %d %c %d %d %d %d\n", hr.v, hcr.v, hv.v, cr.v, cv.v, bound.v);
    return 0;
}
