// Friends of and in templates whose access is used at run time: a member
// template's instance befriended by a class template, whose arguments name
// the template's parameter; a namespace's function template instance
// named through its namespace; a class template befriending instances of
// itself, read by a constructor template; a base befriended by its
// derived class through the base's injected name; a class that a template
// template parameter's id names; protected constructors of a base called
// by the derived class's initializers; the member class of each instance
// of a class template; a member of each instance named through the
// template's own name after its id; a friend class that a dependent base
// declares a class of the same name beside.
extern "C" int printf(const char *, ...);

struct Reader {
    template <class T> int read(const T &t) const;
};

template <class T> class Vault {
    friend int Reader::read<Vault<T> >(const Vault<T> &) const;
    T secret;

public:
    explicit Vault(T s) : secret(s) {}
    static int scale() { return int(sizeof(T)); }
    T get() const { return secret; }
};

template <class T> int Reader::read(const T &t) const { return int(t.get()) * T::scale(); }

namespace calc {
template <class T> int twice(const T &t);
}

class Counter {
    int n;
    friend int calc::twice<Counter>(const Counter &);

public:
    explicit Counter(int v) : n(v) {}
};

template <class T> int calc::twice(const T &t) { return 2 * t.n; }

template <class T> class Cell {
    friend class Cell<int>;
    friend class Cell<T *>;
    T value;

public:
    explicit Cell(T v) : value(v) {}
    template <class U> inline Cell(const Cell<U> &o, int add) : value(T(o.value) + T(add)) {}
    template <class U> int from(const Cell<U> &o) const { return int(o.value); }
    T own() const { return value; }
};

template <class D> class Shape {
public:
    int area() const { return static_cast<const D *>(this)->w * static_cast<const D *>(this)->h; }
};

class Rect : public Shape<Rect> {
    template <class> friend class Shape;
    int w, h;

public:
    Rect(int a, int b) : w(a), h(b) {}
};

template <template <class> class Peer> class Holder {
    friend class Peer<int>;
    int kept;

public:
    explicit Holder(int k) : kept(k) {}
};

template <class T> struct Peeker {
    template <class H> int look(const H &h) const { return h.kept + int(sizeof(T)); }
};

template <class T> class Base {
protected:
    T v;
    Base(T x) : v(x) {}
    template <class U> Base(const U *u) : v(T(*u) * 3) {}
};

struct FromValue : Base<int> {
    FromValue() : Base<int>(5) {}
    int got() const { return v; }
};

struct FromPointer : Base<long> {
    explicit FromPointer(const short *p) : Base<long>(p) {}
    long got() const { return v; }
};

template <class T> struct Outer {
    struct Probe {
        int read() const;
    };
};

class Sealed {
    int code;
    template <class T> friend struct Outer<T>::Probe;

public:
    explicit Sealed(int c) : code(c) {}
};

template <class T> int Outer<T>::Probe::read() const { return Sealed(int(sizeof(T)) * 11).code; }

template <int N> struct Gauge {
    int level() const;
};

class Tank {
    int fill;
    template <int N> friend int Gauge<N>::Gauge::level() const;

public:
    Tank() : fill(9) {}
};

template <int N> int Gauge<N>::level() const { return Tank().fill * N; }

template <class T> struct Layer {
    struct Key {
        int open() const { return -1; }
    };
};

template <class T> class Lock : public Layer<T> {
    friend struct Key;
    int pin;

public:
    Lock() : pin(1234) {}
};

struct Key {
    int open(const Lock<int> &l) const { return l.pin; }
};

int main()
{
    Reader r;
    Vault<int> vi(7);
    Vault<short> vs(3);
    printf("read %d %d\n", r.read(vi), r.read(vs));
    printf("twice %d\n", calc::twice(Counter(21)));
    Cell<char> cc('A');
    Cell<int> ci(cc, 2);
    Cell<char *> cp(0);
    printf("cells %d %d %d\n", ci.own(), ci.from(cc), cp.from(cc));
    Rect rect(6, 7);
    printf("area %d\n", rect.area());
    Holder<Peeker> h(40);
    Peeker<int> p;
    printf("look %d\n", p.look(h));
    short s = 4;
    printf("bases %d %ld\n", FromValue().got(), FromPointer(&s).got());
    Outer<short>::Probe ps;
    Outer<double>::Probe pd;
    printf("probe %d %d\n", ps.read(), pd.read());
    Gauge<3> g3;
    Gauge<5> g5;
    printf("gauge %d %d\n", g3.level(), g5.level());
    Lock<int> lock;
    printf("key %d %d\n", Key().open(lock), Layer<int>::Key().open());
    return 0;
}
