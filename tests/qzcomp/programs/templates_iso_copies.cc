// Member bodies of class templates whose instances pass a class through
// the caller's copy or return one through the caller's storage: calls of
// members whose parameters are of a parameter's type (the instance's calls
// copy each argument for its own parameter types) and calls of virtual
// members whose results are (the call through the table passes the storage
// as a direct call does); and calls of members that give a class the
// template declares behind a pointer or reference. Under the ISO template rules such bodies are read
// once where the class is defined. The classes print their copies and
// destructions so that their order shows; every call that copies an
// argument is a statement of its own, where the copy's end is the same
// whichever side destroys it.
extern "C" int printf(const char *, ...);

struct Big {
    int v;
    Big(int x = 0) : v(x) { printf("Big(%d)\n", v); }
    Big(const Big &o) : v(o.v + 10) { printf("copy Big(%d)\n", v); }
    Big &operator=(const Big &o) { v = o.v + 1; printf("assign Big(%d)\n", v); return *this; }
    ~Big() { printf("~Big(%d)\n", v); }
};

// Only a destructor of its own: still passed through the caller's copy.
struct Ending {
    int v;
    Ending(int x = 0) : v(x) {}
    ~Ending() { printf("~Ending(%d)\n", v); }
};

// No copying rules of its own; its member's make it copied through the
// caller's storage.
struct Wrapped {
    Big inner;
    int tag;
    Wrapped(int x = 0) : inner(x), tag(x * 2) {}
};

// Copied in registers or on the stack: no copy constructor, no destructor.
struct Plain {
    int v;
    Plain(int x = 0) : v(x) {}
};

int valueOf(const Big &b) { return b.v; }
int valueOf(const Ending &e) { return e.v; }
int valueOf(const Wrapped &w) { return w.inner.v + w.tag; }
int valueOf(const Plain &p) { return p.v; }
int valueOf(int i) { return i; }

template <class T> struct Slot {
    T t;
    Slot() : t(1) {}
    Slot(T v) : t(v) {}
    void set(T v) { t = v; }
    void setConst(const T v) { t = v; }
    int get(T v) const { return valueOf(v) + valueOf(t); }
    void setAgain(T a, int n) { t = a; t = T(n); }
    static int peek(T v) { return valueOf(v); }
    Slot *self() { return this; }
    int fromLocal(int n) { T a(n); set(a); int r = get(a); return r; }
    int fromParam(T v) { set(v); int r = get(v); r += peek(v); return r; }
    int fromMember() { set(t); int r = get(t); return r; }
    int fromCast(int n) { set(T(n)); int r = get(T(n + 1)); return r; }
    int throughThis(T v) { this->set(v); self()->setConst(v); int r = (*this).get(v); return r; }
    int throughOther(Slot &o, T v) { o.set(v); Slot *p = &o; p->setAgain(v, 4); int r = o.get(t); return r; }
    int qualified(T v) { int r = Slot::peek(v); r += Slot<T>::peek(t); return r; }
};

template <class T> struct Maker {
    int base;
    Maker(int b) : base(b) {}
    virtual T make(int n) { return T(base + n); }
    // Declared after `virtual` with the class's own name as its type.
    virtual Maker clone() const
    {
        Maker m(base + 1);
        return m;
    }
    virtual T pick(T a, int which)
    {
        if (which)
            return a;
        return T(base);
    }
    Maker *self() { return this; }
    int local(int n) { T x = make(n); return valueOf(x); }
    int direct(int n) { return valueOf(make(n)); }
    int chained(int n) { T x = self()->make(n); return valueOf(x); }
    int other(Maker &o, int n) { T x = o.make(n); return valueOf(x); }
    int written(int n) { T x = Maker::make(n); return valueOf(x); }
    int passed(T a) { T x = pick(a, 1); int r = valueOf(x); T y = pick(a, 0); return r + valueOf(y); }
};

// Overrides the virtual members for one instance: calls through the table
// reach these.
struct Doubling : Maker<Big> {
    Doubling() : Maker<Big>(100) {}
    Big make(int n) { return Big(n * 2); }
    Big pick(Big a, int which)
    {
        if (which)
            return Big(a.v * 3);
        return Big(-1);
    }
};

// Calls of member functions that give a class the class template declares
// behind a pointer or reference (`Node *first()`, `Node &at(int)`): each
// instance's call gives its own class of that name, whose members lie where
// the instance's types put them.
template <class T> struct Chain {
    struct Node {
        T value;
        Node *next;
        int mark;
    };
    Node nodes[3];
    int used;
    Chain() : used(0) {}
    void add(const T &v, int mark)
    {
        nodes[used].value = v;
        nodes[used].next = 0;
        nodes[used].mark = mark;
        if (used)
            nodes[used - 1].next = &nodes[used];
        ++used;
    }
    Node *first() { return used ? &nodes[0] : 0; }
    Node &at(int i) { return nodes[i]; }
    const Node *last() const { return used ? &nodes[used - 1] : 0; }
    int length(const Node *n) const
    {
        int c = 0;
        for (; n; n = n->next)
            ++c;
        return c;
    }
    int count() { return length(first()); }
    int marks()
    {
        int s = 0;
        for (Node *n = first(); n; n = n->next)
            s += n->mark;
        return s;
    }
    int firstMark() { return first()->mark; }
    int nextMark() { return first()->next->mark; }
    int atMark(int i) { return at(i).mark; }
    int linked() { return at(0).next == &at(1); }
    int lastMark() const { return last()->mark; }
    int empty() { return first() == 0; }
    void bump()
    {
        at(1).mark += 10;
        first()->mark++;
    }
    T firstValue() { return first()->value; }
    T nextValue()
    {
        T v = at(0).next->value;
        return v;
    }
};

template <class T> void chains(const char *name, int base)
{
    printf("-- %s\n", name);
    Chain<T> c;
    printf("empty %d %d\n", c.empty(), c.count());
    for (int i = 0; i < 3; ++i) {
        T v(base + i);
        c.add(v, i + 1);
    }
    printf("count %d marks %d\n", c.count(), c.marks());
    printf("marks %d %d %d %d\n", c.firstMark(), c.nextMark(), c.atMark(2), c.lastMark());
    c.bump();
    printf("bumped %d %d linked %d empty %d\n", c.firstMark(), c.atMark(1), c.linked(), c.empty());
    {
        T first = c.firstValue();
        printf("first %d\n", valueOf(first));
    }
    {
        T next = c.nextValue();
        printf("next %d\n", valueOf(next));
    }
}

template <class T> void slots(const char *name)
{
    printf("-- %s\n", name);
    Slot<T> s, o;
    T b(5);
    int r = s.fromLocal(3);
    printf("fromLocal %d\n", r);
    r = s.fromParam(b);
    printf("fromParam %d\n", r);
    r = s.fromMember();
    printf("fromMember %d\n", r);
    r = s.fromCast(7);
    printf("fromCast %d\n", r);
    r = s.throughThis(b);
    printf("throughThis %d\n", r);
    r = s.throughOther(o, b);
    printf("throughOther %d\n", r);
    r = s.qualified(b);
    printf("qualified %d\n", r);
    Slot<T> made(b);
    printf("made %d\n", valueOf(made.t));
}

template <class T> void makers(const char *name, Maker<T> &m, Maker<T> &o)
{
    printf("-- %s\n", name);
    int r = m.local(1);
    printf("local %d\n", r);
    r = m.direct(2);
    printf("direct %d\n", r);
    r = m.chained(3);
    printf("chained %d\n", r);
    r = m.other(o, 4);
    printf("other %d\n", r);
    r = m.written(5);
    printf("written %d\n", r);
    T a(6);
    r = m.passed(a);
    printf("passed %d\n", r);
}

int main()
{
    slots<Big>("Big");
    slots<Ending>("Ending");
    slots<Wrapped>("Wrapped");
    slots<Plain>("Plain");
    slots<int>("int");
    {
        Maker<Big> m(10);
        Doubling d;
        makers<Big>("Big", m, d);
        makers<Big>("Doubling", d, m);
        printf("clones %d %d\n", m.clone().base, d.clone().base);
    }
    {
        Maker<Wrapped> w(20);
        makers<Wrapped>("Wrapped", w, w);
        Maker<int> i(30);
        makers<int>("int", i, i);
    }
    chains<Big>("Big", 40);
    chains<int>("int", 50);
    chains<double>("double", 60);
    return 0;
}
