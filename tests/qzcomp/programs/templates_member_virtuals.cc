// Inline member bodies of class templates with virtual functions: calls of
// virtual members through `this` (dispatched through the table of the
// object's dynamic class, a qualified `C::f()` staying direct), overriding in
// a derived class and in a derived class template, data members after the
// table pointer (one of the parameter's type moving those after it), a
// virtual destructor called through a base pointer, a virtual function whose
// parameter's type the argument gives overriding a base's, classes with a
// virtual base and with a dependent base, and a partial specialisation.
// Under the ISO template rules such bodies are read once where the class is
// defined; each instance finds its own members by name and calls its own
// virtual functions through its own table.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }

int destroyed = 0;

template <class T> struct Shape {
    char tag;
    T scale;
    int sides;
    Shape(int n, T s) : tag('s'), scale(s), sides(n) {}
    virtual ~Shape() { destroyed += sides; }
    virtual int area() const { return int(scale) * sides; }
    virtual const char *name() const { return "shape"; }
    virtual int weight(int k) const { return k + sides; }
    int total() const { return area() + weight(2) + this->weight(3); }
    int plain() const { return Shape::area() + this->Shape::weight(1); }
    int offsets() const { return tag + sides * 100; }
    void grow(int by)
    {
        sides += by;
        scale = scale + T(by);
    }
    const char *both() const { return name(); }
    int twice() const { return total() * 2; }
};

struct Square : Shape<int> {
    int side;
    Square(int s) : Shape<int>(4, s), side(s) {}
    ~Square() { destroyed += 1000; }
    int area() const { return side * side; }
    const char *name() const { return "square"; }
};

template <class T> struct Scaled : Shape<T> {
    T by;
    Scaled(int n, T s, T b) : Shape<T>(n, s), by(b) {}
    ~Scaled() { destroyed += 10000; }
    int area() const { return int(this->scale * by) * this->sides; }
    int weight(int k) const { return k * 10 + this->sides; }
    int mine() const { return area() + Shape<T>::area(); }
};

// A base of no template whose virtual function the instance's member, of
// the parameter's type, overrides when the argument is int.
struct Sink {
    int got;
    Sink() : got(0) {}
    virtual ~Sink() {}
    virtual void put(int v) { got = v; }
    void feed(int v) { put(v); }
};

template <class T> struct Tap : Sink {
    T last;
    int calls;
    Tap() : last(T()), calls(0) {}
    virtual void put(T v)
    {
        last = v;
        ++calls;
    }
    void both(T v)
    {
        put(v);
        Sink::put(int(v) + 1);
    }
    int seen() const { return calls * 100 + got; }
};

// Written without `virtual`: the member overrides the base's when the
// argument makes its parameter an int, and is virtual in that instance only.
template <class T> struct Quiet : Sink {
    int took;
    Quiet() : took(0) {}
    void put(T v) { took = int(v) * 3; }
    void push(T v)
    {
        put(v);
        feed(int(v) + 1);
    }
    int seen() const { return took * 1000 + got; }
};

// A virtual base: its members lie where each most-derived object puts it.
struct Root {
    int r;
    Root() : r(7) {}
    virtual ~Root() {}
    virtual int id() const { return r; }
};

template <class T> struct Arm : virtual Root {
    T a;
    int n;
    Arm() : a(T(2)), n(3) {}
    int id() const { return int(a) + n + r; }
    int reach() const { return r * 10 + this->r + n; }
    void setRoot(int v)
    {
        r = v;
        this->n = v + 1;
    }
    int viaBase() const { return Root::id() + id(); }
};

struct Leg : virtual Root {
    int l;
    Leg() : l(5) {}
};

struct Body : Leg, Arm<double> {
    int b;
    Body() : b(9) {}
};

// A dependent base: the class's own members lie after it, where each
// instance puts them (after a base with a table pointer, or after the
// class's own table pointer when the base has none), and its own virtual
// functions override the base's in some instances only.
template <class T> struct Plain {
    T p;
    int q;
    Plain() : p(T(1)), q(2) {}
    int sum() const { return int(p) + q; }
    int kind() const { return 5; }
};

template <class T> struct Poly {
    T v;
    Poly() : v(T(3)) {}
    virtual ~Poly() {}
    virtual int kind() const { return 1; }
    int askKind() const { return kind(); }
    int sum() const { return int(v) * 2; }
};

template <class B> struct Over : B {
    int own;
    char mark;
    Over() : own(4), mark('m') {}
    virtual int kind() const { return own * 10 + mark; }
    int mine() const { return own + this->mark + kind(); }
    int direct() const { return Over::kind(); }
    // Named through the base: found in each instance's base, a call of the
    // base's virtual function so named staying direct.
    int baseSum() const { return B::sum() + own + B::kind(); }
    void bump(int by)
    {
        own += by;
        mark = char(mark + 1);
    }
    B *asBase() { return this; }
    int baseAt()
    {
        B *b = this;
        return int(reinterpret_cast<char *>(b) - reinterpret_cast<char *>(this)) + own;
    }
};

// A partial specialisation with a virtual function, naming its own nested
// class: each instance's own, named by the primary template with the
// arguments the specialisation matches.
template <class T> struct Fn;
template <class R, class O> struct Fn<R (O::*)() const> {
    struct Helper {
        int k;
        Helper(int x) : k(x) {}
        int twice() const { return k * 2; }
    };
    R n;
    Fn() : n(R(2)) {}
    virtual ~Fn() {}
    int get() const { return Helper(3).twice() + int(n); }
    Helper make(int v) const { return Helper(v + int(n)); }
    virtual int id() const { return int(n) * 10; }
    int both() const { return id() + make(1).k; }
};
struct Bar {};

// A dependent base that brings a virtual base in (the instance's
// constructor takes the most-derived flag the template's never had), a
// local of the class's own type (its virtual call made directly) and
// another object of the class's type.
struct WithRoot : virtual Root {
    int w;
    WithRoot() : w(2) {}
};

template <class B> struct Wrap : B {
    int own;
    Wrap() : own(4) { own += 1; }
    ~Wrap() { destroyed += own * 10; }
    virtual int more() const { return own + 100; }
    int call() const { return more() + own; }
    int local() const
    {
        Wrap o;
        o.own = 9;
        return o.more() + o.call();
    }
    int other(const Wrap &o) const { return o.more() + o.call() + own; }
};

// An abstract class template: its pure virtual function called through
// `this`, implemented by a class and by a class template.
template <class T> struct Abstract {
    T t;
    Abstract() : t(T(1)) {}
    virtual ~Abstract() {}
    virtual int pure() const = 0;
    int twice() const { return pure() * 2 + int(t); }
};
struct Concrete : Abstract<int> {
    int pure() const { return 21; }
};
template <class T> struct ConcreteT : Abstract<T> {
    int pure() const { return 30; }
    int go() const { return pure(); }
};

template <class T> void report(const Shape<T> &s)
{
    printf("%s %d %d %d %d %s %d\n", s.name(), s.area(), s.total(), s.plain(), s.offsets(), s.both(), s.twice());
}

int main()
{
    Shape<int> si(3, 2);
    Shape<double> sd(5, 1.5);
    Shape<char> sc(6, 1);
    report(si);
    report(sd);
    report(sc);
    si.grow(2);
    sd.grow(1);
    report(si);
    report(sd);

    Square sq(3);
    report(sq);
    Scaled<double> scd(3, 2.0, 1.5);
    Scaled<int> sci(2, 3, 4);
    report(scd);
    report(sci);
    printf("mine %d %d\n", scd.mine(), sci.mine());

    Shape<int> *p = new Square(5);
    printf("%d %s\n", p->total(), p->both());
    destroyed = 0;
    delete p;
    printf("destroyed %d\n", destroyed);
    Shape<double> *q = new Scaled<double>(4, 1.0, 2.5);
    printf("%d %s\n", q->total(), q->both());
    destroyed = 0;
    delete q;
    printf("destroyed %d\n", destroyed);
    Shape<char> *r = new Shape<char>(2, 3);
    destroyed = 0;
    delete r;
    printf("destroyed %d\n", destroyed);

    Tap<int> ti;
    Tap<double> td;
    ti.feed(4);
    td.feed(5);
    ti.both(10);
    td.both(20.5);
    Sink *s = &ti;
    s->put(8);
    printf("taps %d %d %d %d\n", ti.seen(), int(ti.last), td.seen(), int(td.last));
    Quiet<int> qi;
    Quiet<double> qd;
    qi.push(2);
    qd.push(4.0);
    printf("quiet %d %d\n", qi.seen(), qd.seen());

    Over<Plain<int> > op;
    Over<Plain<double> > opd;
    printf("over %d %d %d %d %d\n", op.mine(), op.direct(), op.asBase()->sum(), opd.mine(), op.baseAt());
    op.bump(3);
    opd.bump(5);
    printf("over %d %d %d %d %d\n", op.mine(), op.direct(), op.asBase()->sum(), opd.asBase()->sum(), opd.baseAt());
    Over<Poly<char> > oc;
    Poly<char> *pc = &oc;
    printf("poly %d %d %d %d %d\n", oc.mine(), oc.asBase()->askKind(), pc->kind(), pc->askKind(), oc.baseAt());
    oc.bump(1);
    printf("poly %d %d %d\n", oc.mine(), oc.direct(), pc->askKind());
    printf("sums %d %d %d\n", op.baseSum(), opd.baseSum(), oc.baseSum());
    Poly<char> *made = new Over<Poly<char> >;
    destroyed = 0;
    delete made;
    printf("destroyed %d\n", destroyed);

    Fn<int (Bar::*)() const> fi;
    Fn<double (Bar::*)() const> fd;
    printf("fn %d %d %d %d\n", fi.get(), fd.get(), fi.both(), fd.make(4).twice());

    Wrap<WithRoot> wr;
    Wrap<Plain<int> > wp;
    printf("wrap %d %d %d %d %d %d %d\n", wr.call(), wp.call(), wr.local(), wp.local(), wr.other(wr), wp.other(wp),
           wr.id());
    Root *wroot = new Wrap<WithRoot>;
    destroyed = 0;
    delete wroot;
    printf("destroyed %d\n", destroyed);
    Concrete concrete;
    ConcreteT<char> concreteT;
    printf("abstract %d %d %d\n", concrete.twice(), concreteT.twice(), concreteT.go());

    Arm<int> arm;
    Arm<double> armd;
    printf("arm %d %d %d\n", arm.id(), arm.reach(), arm.viaBase());
    arm.setRoot(4);
    printf("arm %d %d %d\n", arm.id(), arm.reach(), arm.viaBase());
    Body body;
    printf("body %d %d %d %d\n", body.id(), body.reach(), body.viaBase(), armd.reach());
    body.setRoot(11);
    Root *root = &body;
    printf("body %d %d %d %d %d\n", body.id(), body.reach(), body.viaBase(), root->id(), body.l + body.b);
    return 0;
}
