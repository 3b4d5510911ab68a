// Member bodies of class templates that name a dependent base's members
// with the base's template id after `this->` (`this->B<T>::f()`,
// `this->B<T>::x`): data members read and written, a member function, a
// virtual one (called directly, so a class deriving from the instance that
// overrides it is not reached), a member the class itself hides, and an
// address of a base member, for instances of argument types of different
// sizes and alignments. Under the ISO template rules the bodies are read
// where the class is defined and each instance finds the members in its
// own base.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }

struct Pair {
    short a;
    double b;
    Pair(int v = 0) : a(short(v)), b(v * 0.5) {}
    operator int() const { return a + int(b * 2); }
};

template <class T> struct Base {
    char tag;
    T x;
    int n;
    Base() : tag('b'), x(T(3)), n(4) {}
    int f() const { return n * 10 + tag; }
    int g(int k) const { return k * 2 + n; }
    virtual int v() const { return 100; }
    virtual ~Base() {}
    int hidden() const { return 1; }
};

template <class T> struct Derived : Base<T> {
    char own;
    Derived() : own('d') {}
    int fields() const { return int(this->Base<T>::x) + this->Base<T>::n * 100 + this->Base<T>::tag + own; }
    int calls() const { return this->Base<T>::f() + this->Base<T>::g(own); }
    int direct() const { return this->Base<T>::v() + own; }
    int hidden() const { return 2; }
    int both() const { return hidden() * 10 + this->Base<T>::hidden(); }
    void set(T t, int k)
    {
        this->Base<T>::x = t;
        this->Base<T>::n += k;
        ++this->Base<T>::tag;
    }
    T *at() { return &this->Base<T>::x; }
    int *count() { return &this->Base<T>::n; }
};

template <class T> struct Over : Derived<T> {
    int v() const { return 7; }
};

template <class T> void report(const char *name, T value)
{
    Derived<T> d;
    int before = d.fields();
    d.set(value, 5);
    *d.count() += 1;
    printf("%s: %d %d %d %d %d %d %d\n", name, before, d.fields(), d.calls(), d.direct(), d.both(), int(*d.at()),
           *d.count());
    Over<T> o;
    printf("%s over: %d %d\n", name, o.direct(), o.v());
}

int main()
{
    report<char>("char", 'A');
    report<int>("int", 77);
    report<double>("double", 2.75);
    report<Pair>("Pair", Pair(9));
    return 0;
}
