// Member bodies of class templates that name the members of a dependent
// base: through `this->` (data members, member functions, a virtual one
// that a class deriving from the instance overrides, a static one, the
// address of a member, a member the class itself hides), through the base's
// class-template id (`Store<T>::f()`, the virtual one called directly), in
// a class whose base is its parameter (a class with and without a table
// pointer, and one with a virtual base), and beside a non-dependent base or
// a virtual base, before and after it (a base without a table pointer
// moving behind a dependent one that has one). Under the ISO template
// rules the bodies are read where the class is defined and each instance
// finds the members in its own base.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }

template <class T> struct Store {
    T x;
    int n;
    Store() : x(T(2)), n(3) {}
    int f() const { return n * 10; }
    int g(int k) const { return k + n; }
    virtual int v() const { return 1; }
    virtual ~Store() {}
    static int s() { return 7; }
    int bump() { return ++n; }
};

// `this->` names the dependent base's members.
template <class T> struct Reads : Store<T> {
    int own;
    Reads() : own(5) {}
    int fields() const { return int(this->x) + this->n * 100 + own; }
    int calls() const { return this->f() + this->g(own); }
    int virt() const { return this->v() * 1000 + own; }
    void set(T t)
    {
        this->x = t;
        this->n += own;
    }
    int statics() const { return this->s() + own; }
    T *at() { return &this->x; }
    int chain()
    {
        int first = this->bump();
        return first * 10 + this->bump();
    }
    Reads *self() { return this; }
    int viaSelf() { return self()->n * 10 + self()->f(); }
};

// `Store<T>::` names them; the virtual function so named is called directly.
template <class T> struct Named : Store<T> {
    int own;
    Named() : own(6) {}
    int calls() const { return Store<T>::f() + Store<T>::g(own) + Store<T>::x; }
    int direct() const { return Store<T>::v() * 1000 + own; }
    int statics() const { return Store<T>::s() * 2; }
    int mixed()
    {
        int first = Store<T>::bump();
        int second = this->bump();
        return first * 100 + second * 10 + Store<T>::n;
    }
};

// The class's own member of the name hides the base's.
template <class T> struct Hides : Store<T> {
    int n;
    Hides() : n(50) {}
    int f() const { return 9; }
    int own() const { return this->n + this->f(); }
    int base() const { return Store<T>::n + Store<T>::f(); }
};

struct ReadsOver : Reads<int> {
    int v() const { return 4; }
};
struct NamedOver : Named<short> {
    int v() const { return 8; }
};

// A base that is the parameter itself: a plain class, one with virtual
// functions, and one with a virtual base.
struct Plain {
    int x, n;
    Plain() : x(4), n(6) {}
    int f() const { return x * n; }
    int g(int k) const { return k - n; }
    int v() const { return 11; }
};
struct Root {
    int r;
    Root() : r(70) {}
};
struct Virt : virtual Root {
    char c;
    int x, n;
    Virt() : c('c'), x(8), n(9) {}
    virtual int f() const { return x + n + r; }
    int g(int k) const { return k * n; }
    virtual int v() const { return 12; }
};

template <class B> struct Over : B {
    int own;
    Over() : own(3) {}
    int fields() const { return this->x * 100 + this->n + own; }
    int calls() const { return this->f() + this->g(own) + this->v(); }
    int named() const { return B::f() + B::g(own); }
    void set(int k) { this->x = k; }
};

struct VirtOver : Over<Virt> {
    int v() const { return 13; }
    int f() const { return 1; }
};

// A dependent base beside another base, after and before it, and beside a
// virtual base.
int destroyed = 0;

struct Tag {
    int t;
    Tag() : t(100) {}
    int tag() const { return t + 1; }
    virtual int tv() const { return 3; }
};

int readTag(const Tag &g) { return g.t * 2 + g.tv(); }

template <class T> struct After : Tag, Store<T> {
    int own;
    After() : own(20) {}
    int tv() const { return own + 2; }
    int both() const { return tv() + Tag::tv() + readTag(*this); }
    const Tag &asRef() const { return *this; }
    int sum() const { return t + tag() + tv() + own + this->n + this->f() + int(this->x); }
    int named() const { return Tag::tag() + Store<T>::f(); }
    Tag *asTag() { return this; }
    int tagAt()
    {
        Tag *p = this;
        return p->t + own;
    }
    void set(int k)
    {
        t = k;
        this->n = k + 1;
    }
};

template <class T> struct Before : Store<T>, Tag {
    int own, fromTag;
    int both() const { return tv() + Tag::tv() + readTag(*this); }
    const Tag &asRef() const { return *this; }
    int refAt() const
    {
        const Tag &r = *this;
        return r.t + r.tv();
    }
    int viaPointers()
    {
        int Tag::*pm = &Tag::t;
        int (Tag::*pf)() const = &Tag::tv;
        return this->*pm + (this->*pf)() * 1000;
    }
    Before() : own(30), fromTag(tag() + this->f()) {}
    ~Before() { destroyed += own + tag(); }
    virtual int mine() const { return own + 1; }
    int callMine() const { return mine() * 10 + tv(); }
    int sum() const { return t + tag() + tv() + own + this->n + this->f() + int(this->x); }
    Tag *asTag() { return this; }
    int tagAt()
    {
        Tag *p = this;
        return p->t + own;
    }
    void set(int k)
    {
        t = k;
        this->n = k + 2;
    }
};

template <class T> struct Shared : virtual Tag, Store<T> {
    int own;
    Shared() : own(40) {}
    int sum() const { return t + tag() + tv() + own + this->n + this->f(); }
    Tag *asTag() { return this; }
    void set(int k)
    {
        t = k;
        this->n = k + 3;
    }
};

// A base without a table pointer, which the instance places after the
// dependent base that has one: its member at its start.
struct Flat {
    int p;
    Flat() : p(90) {}
};

template <class T> struct Moves : Flat, Store<T> {
    int own;
    Moves() : own(80) {}
    int sum() const { return p + own + this->n + int(this->x); }
    Flat *asFlat() { return this; }
    void set(int k)
    {
        p = k;
        this->x = T(k + 1);
    }
};

// Another object of the class, the object a member function gives, and a
// base pointer converted back to the class: the instance converts them as
// the template cannot.
template <class T> struct Others : Store<T>, Tag {
    int own;
    Others() : own(60) {}
    Others *self() { return this; }
    int viaSelf() { return self()->t + self()->tag() + self()->own; }
    int other(const Others &o) const { return o.t + o.tag() + o.own + o.n; }
    int back(Tag *p) { return static_cast<Others *>(p)->own + this->n; }
    Tag *asTagOf() { return this; }
};

// A base that is the parameter beside another base, built by the
// constructor's initializers.
template <class B> struct Mix : Tag, B {
    int own;
    Mix(int k) : Tag(), B(), own(k) {}
    int sum() const { return t + tag() + tv() + own + this->n + this->g(own) + B::f(); }
    Tag *asTag() { return this; }
    B *asBase() { return this; }
    int at() { return int(reinterpret_cast<char *>(asBase()) - reinterpret_cast<char *>(asTag())); }
};

struct BeforeOver : Before<int> {
    int mine() const { return 77; }
    int tv() const { return 6; }
};

struct SharedOver : Shared<int> {
    int tv() const { return 5; }
};

int main()
{
    Reads<int> ri;
    Reads<double> rd;
    printf("reads %d %d %d %d\n", ri.fields(), ri.calls(), ri.virt(), ri.statics());
    ri.set(9);
    rd.set(2.5);
    *rd.at() += 1.0;
    printf("set %d %d %.2f %d\n", ri.fields(), ri.calls(), rd.x, rd.n);
    printf("chain %d\n", ri.chain());
    printf("self %d\n", ri.viaSelf());
    ReadsOver ro;
    printf("over %d %d\n", ro.virt(), ro.calls());

    Named<int> ni;
    Named<char> nc;
    NamedOver no;
    printf("named %d %d %d\n", ni.calls(), ni.direct(), ni.statics());
    printf("mixed %d\n", ni.mixed());
    printf("mixed %d\n", nc.mixed());
    printf("named %d %d %d\n", nc.calls(), no.direct(), no.calls());

    Hides<int> h;
    printf("hides %d %d\n", h.own(), h.base());

    Over<Plain> op;
    Over<Virt> ov;
    VirtOver vo;
    printf("param %d %d %d\n", op.fields(), op.calls(), op.named());
    op.set(5);
    ov.set(2);
    printf("param %d %d %d %d %d\n", op.fields(), ov.fields(), ov.calls(), ov.named(), ov.r);
    printf("param %d %d %d\n", vo.calls(), vo.named(), vo.fields());

    After<int> a;
    Before<int> b;
    Shared<int> s;
    SharedOver so;
    printf("after %d %d %d %d\n", a.sum(), a.named(), a.asTag()->t, a.tagAt());
    printf("both %d %d %d %d %d %d\n", a.both(), a.asRef().tv(), b.both(), b.asRef().t, b.refAt(), b.viaPointers());
    a.set(7);
    printf("after %d %d %d\n", a.sum(), a.asTag()->tag(), a.tagAt());
    printf("before %d %d %d\n", b.sum(), b.asTag()->t, b.tagAt());
    b.set(8);
    printf("before %d %d %d %d %d\n", b.sum(), b.asTag()->tag(), b.n, b.fromTag, b.callMine());
    {
        BeforeOver bo;
        Before<char> bc;
        printf("before %d %d %d %d %d %d\n", bo.callMine(), bo.sum(), bc.callMine(), bo.both(), bo.refAt(),
               bo.viaPointers());
    }
    printf("destroyed %d\n", destroyed);
    Others<int> oi, oj;
    oj.own = 61;
    printf("others %d %d %d\n", oi.other(oj), oi.back(oj.asTagOf()), oj.viaSelf());
    Moves<int> mi;
    Moves<double> md;
    printf("moves %d %d %d\n", mi.sum(), md.sum(), mi.asFlat()->p);
    mi.set(3);
    md.set(4);
    printf("moves %d %d %d %d\n", mi.sum(), md.sum(), md.asFlat()->p,
           int(reinterpret_cast<char *>(mi.asFlat()) - reinterpret_cast<char *>(&mi)));
    Mix<Plain> mp(5);
    Mix<Virt> mv(6);
    printf("mix %d %d %d %d\n", mp.sum(), mv.sum(), mp.at(), mv.at());
    printf("shared %d %d %d\n", s.sum(), s.asTag()->t, so.sum());
    s.set(9);
    so.set(10);
    printf("shared %d %d %d %d\n", s.sum(), s.asTag()->tag(), so.sum(), so.asTag()->tv());
    return 0;
}
