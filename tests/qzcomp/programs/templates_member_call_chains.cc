// Member bodies of class templates that go on from what a call of another
// member gives: chained calls through references (`bump().bump()`) and
// pointers (`self()->self()->b`), data members of a returned object read
// and written (`get().b = 7`), results of a parameter's class type given by
// value through the caller's storage (a class with a copy constructor and a
// destructor, one of more than 8 bytes) and calls of members taking
// pointers or references to classes the template declares. Under the ISO
// template rules such bodies are read once where the class is defined: each
// instance calls its own members on the object the call gives. Each body
// also calls `bound(0)`, which a body read at the definition binds to the
// `bound(long)` declared before the templates, and one read for each
// instance to the `bound(int)` declared after them.
extern "C" int printf(const char *, ...);

int bound(long) { return 1; }

int live = 0, copies = 0, bindings = 0;

// More than 8 bytes, no copying rules of its own.
struct Big {
    int x, y, z;
    Big() : x(0), y(0), z(0) {}
    Big(int v) : x(v), y(v + 1), z(v + 2) {}
};

// A copy constructor and a destructor: results are built in the caller's
// storage, every copy made is destroyed.
struct Counted {
    int x;
    Counted() : x(0) { ++live; }
    Counted(int v) : x(v) { ++live; }
    Counted(const Counted &o) : x(o.x + 10) { ++live; ++copies; }
    ~Counted() { --live; }
};

template <class T> struct Chain {
    T a;
    int b;
    // Classes of the template's own: one whose layout is the same in every
    // instance, one holding a parameter's value.
    struct Node {
        int k;
        Node *next;
    };
    struct Item {
        T v;
        int w;
        Item *next;
    };
    Node n1, n2;
    Item i1, i2;
    Chain(const T &x, int y) : a(x), b(y)
    {
        n1.k = 3;
        n1.next = &n2;
        n2.k = 4;
        n2.next = 0;
        i1.w = 5;
        i1.next = &i2;
        i2.w = 6;
        i2.next = 0;
    }
    Chain &bump()
    {
        ++b;
        return *this;
    }
    Chain *self() { return this; }
    Chain &get() { return *this; }
    const Chain &view() const { return *this; }

    Chain &twice()
    {
        bindings += bound(0);
        return bump().bump();
    }
    int thrice()
    {
        bindings += bound(0);
        return bump().bump().bump().b;
    }
    int viaSelf()
    {
        bindings += bound(0);
        return self()->b + self()->self()->b;
    }
    int viaGet()
    {
        bindings += bound(0);
        get().b = 7;
        self()->b += 2;
        int before = get().b;
        int bumped = get().bump().b;
        return before * 100 + bumped + view().b;
    }
    int *address()
    {
        bindings += bound(0);
        return &self()->b;
    }

    T value() const
    {
        bindings += bound(0);
        return a;
    }
    T valueAgain() const
    {
        bindings += bound(0);
        return value();
    }
    T valueThrough()
    {
        bindings += bound(0);
        return self()->value();
    }

    int count(const Node *p) const
    {
        int c = 0;
        for (; p; p = p->next)
            c += p->k;
        return c;
    }
    int countRef(const Node &n) const { return n.k * 10 + (n.next ? n.next->k : 0); }
    int items(Item *p) const
    {
        int c = 0;
        for (; p; p = p->next)
            c += p->w;
        return c;
    }
    int nodes()
    {
        bindings += bound(0);
        return count(&n1) + countRef(n2) + items(&i1);
    }
    int nodesThrough()
    {
        bindings += bound(0);
        return self()->count(&get().n1) + get().items(&self()->i2);
    }
    int outside();
};

// Defined outside the class, under other parameter names.
template <class U> int Chain<U>::outside()
{
    bindings += bound(0);
    return get().self()->bump().b * 10 + self()->countRef(get().n1);
}

// Another class template's instance by value: a copy constructor of its
// own.
template <class T> struct Box {
    T v;
    Box(const T &x) : v(x) {}
    Box(const Box &o) : v(o.v) { ++copies; }
};

int show(const Big &b) { return b.x; }
int show(const Counted &c) { return c.x; }

// Members using what a call gives by value through the caller's storage: a
// data member of it, a value dropped, a local made of it, an argument.
template <class T> struct Holder {
    T held;
    Holder(int v) : held(v) {}
    const Holder *me() const { return this; }
    void touch() const
    {
        bindings += bound(0);
        take();
        me()->take();
    }
    T copyOf() const
    {
        bindings += bound(0);
        T t = take();
        return t;
    }
    int shown() const
    {
        bindings += bound(0);
        return show(take()) + show(me()->takeAgain());
    }
    T take() const
    {
        bindings += bound(0);
        return held;
    }
    T takeAgain() const
    {
        bindings += bound(0);
        return take();
    }
    int x() const
    {
        bindings += bound(0);
        return take().x;
    }
    T outsideTake() const;
    Box<T> boxed() const
    {
        bindings += bound(0);
        Box<T> b(held);
        return b;
    }
    Box<T> boxedCast() const
    {
        bindings += bound(0);
        return Box<T>(me()->held);
    }
    int unboxed() const
    {
        bindings += bound(0);
        return boxed().v.x + me()->boxedCast().v.x;
    }
    int sum()
    {
        bindings += bound(0);
        return take().x + takeAgain().x;
    }
};

template <class T> T Holder<T>::outsideTake() const
{
    bindings += bound(0);
    return me()->takeAgain();
}

int bound(int) { return 2; }

int main()
{
    Chain<int> c(1, 2);
    int t = c.twice().b, th = c.thrice(), vs = c.viaSelf(), vg = c.viaGet();
    *c.address() = 40;
    printf("%d %d %d %d %d %d\n", t, th, vs, vg, c.b, c.outside());
    printf("%d %d %d %d %d\n", c.value(), c.valueAgain(), c.valueThrough(), c.nodes(), c.nodesThrough());

    Chain<double> d(0.5, 3);
    int dt = d.twice().b, dth = d.thrice(), dvs = d.viaSelf();
    double dv = d.value() + d.valueAgain() + d.valueThrough();
    printf("%d %d %d %g %d %d\n", dt, dth, dvs, dv, d.nodes(), d.nodesThrough());

    {
        Chain<Big> b(Big(10), 1);
        Big v = b.value(), w = b.valueAgain(), u = b.valueThrough();
        int bg = b.viaGet(), bn = b.nodes(), bt = b.nodesThrough(), bb = b.twice().b;
        printf("%d %d %d %d %d %d %d\n", v.x, w.y, u.z, bg, bn, bt, bb);
        Holder<Big> h(20);
        printf("%d %d %d\n", h.take().z, h.x(), h.sum());
        h.touch();
        printf("%d %d %d\n", h.copyOf().y, h.shown(), h.outsideTake().z);
        int before = copies;
        int bx = h.boxed().v.y, bc = h.boxedCast().v.z, bu = h.unboxed();
        printf("%d %d %d %d\n", bx, bc, bu, copies - before);
    }
    {
        Chain<Counted> k(Counted(30), 2);
        int before = copies;
        Counted v = k.value(), w = k.valueAgain(), u = k.valueThrough();
        printf("%d %d %d %d %d %d\n", v.x, w.x, u.x, copies - before, k.viaSelf(), k.nodes());
        Holder<Counted> h(40);
        before = copies;
        int hx = h.x(), hs = h.sum(), ht = h.takeAgain().x;
        printf("%d %d %d %d %d\n", hx, hs, ht, copies - before, live);
        before = copies;
        h.touch();
        int hc = h.copyOf().x, hw = h.shown(), ho = h.outsideTake().x;
        printf("%d %d %d %d %d\n", hc, hw, ho, copies - before, live);
        before = copies;
        int bx = h.boxed().v.x, bu = h.unboxed();
        printf("%d %d %d %d\n", bx, bu, copies - before, live);
    }
    printf("%d %d %d\n", live, copies, bindings);
    return 0;
}
