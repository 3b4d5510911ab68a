// Member bodies of class templates that call the class's member functions
// whose parameter or result types depend on the parameters: each instance
// calls its own, with its own types. Under the ISO template rules such
// bodies are read once where the class is defined; an instance whose
// members would take or give a class by value through a copy reads the
// bodies from their tokens.
extern "C" int printf(const char *, ...);

struct Money {
    int cents;
    Money(int c = 0) : cents(c) {}
    Money(const Money &o) : cents(o.cents + 1) {}
    Money operator+(const Money &o) const { return Money(cents + o.cents); }
    operator int() const { return cents; }
};

template <class T> struct Cell {
    T v;
    int writes;
    Cell() : v(), writes(0) {}
    T get() const { return v; }
    const T &ref() const { return v; }
    void put(T x) { v = x; ++writes; }
    void put(T x, int times) { for (int i = 0; i < times; ++i) put(x); }
    T twice() const { return get() + get(); }
    void bump() { put(get() + T(1)); }
    int asInt() const { return int(get()) + int(ref()); }
    void setBoth(T a, int b) { put(a, b); v = v + T(b); }
    T *where() { return &v; }
    int same() { return where() == &v; }
};

int main()
{
    Cell<int> a;
    a.put(3);
    a.bump();
    Cell<double> d;
    d.put(1.5);
    d.bump();
    d.setBoth(2.5, 2);
    Cell<char> c;
    c.setBoth('a', 1);
    Cell<Money> m;
    m.put(Money(7));
    m.bump();
    printf("%d %g %d %d %d\n", a.twice(), d.twice(), a.asInt(), d.asInt(), c.asInt());
    printf("%d %d %d %d %d\n", a.writes, d.writes, c.writes, a.same(), d.same());
    printf("%d %d %d\n", int(m.twice()), m.asInt(), m.writes);
    return 0;
}
