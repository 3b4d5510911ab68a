// Member bodies of class templates that name the members of a dependent
// base: through `this->` (data members, member functions, a virtual one
// that a class deriving from the instance overrides, a static one, the
// address of a member, a member the class itself hides), through the base's
// class-template id (`Store<T>::f()`, the virtual one called directly), in
// a class whose base is its parameter (a class with and without a table
// pointer, and one with a virtual base). Under the ISO template rules the
// bodies are read where the class is defined and each instance finds the
// members in its own base.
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

    return 0;
}
