// Member bodies of class templates that call a member giving the class
// itself by value and use the result: a data member of it (`clone().n`),
// one of its base (`clone().tag`), a call on it (`clone().get()`, also of a
// base's member and of a virtual one), a local initialised from it
// (`C c = clone();`) and a return of a call on it, in a class alone and in
// one with a base and a table pointer, for argument types of different
// sizes and alignments (some instances return the class in registers,
// others through the caller's storage). Under the ISO template rules the
// bodies are read where the class is defined and each instance calls and
// reads its own.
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

struct Tagged {
    char tag;
    Tagged() : tag('t') {}
    int tagged() const { return tag * 2; }
};

template <class T> struct Box {
    T v;
    int n;
    Box(T x, int k) : v(x), n(k) {}
    Box clone() const { return Box(v, n + 1); }
    Box twice() const { return Box(v, n * 2); }
    int get() const { return int(v) + n; }
    int field() const { return clone().n; }
    T value() const { return clone().v; }
    int call() const { return clone().get(); }
    int chained() const { return clone().twice().get(); }
    int local() const
    {
        Box c = clone();
        c.n += 10;
        return c.get() + c.clone().n;
    }
};

template <class T> struct Node : Tagged {
    T v;
    int n;
    Node(T x) : v(x), n(5) {}
    virtual ~Node() {}
    virtual int kind() const { return 1; }
    Node copy() const
    {
        Node c(v);
        c.n = n + 1;
        c.tag = char(tag + 1);
        return c;
    }
    int get() const { return int(v) * 10 + n; }
    int base() const { return copy().tag; }
    int baseCall() const { return copy().tagged(); }
    int virt() const { return copy().kind(); }
    int field() const { return copy().n + copy().copy().n; }
    int call() const { return copy().get(); }
    int local() const
    {
        Node c = copy();
        return c.get() + c.tag;
    }
};

template <class T> void show(const char *name, T value)
{
    Box<T> b(value, 3);
    printf("%s box: %d %d %d %d %d\n", name, b.field(), int(b.value()), b.call(), b.chained(), b.local());
    Node<T> n(value);
    printf("%s node: %d %d %d %d %d %d\n", name, n.base(), n.baseCall(), n.virt(), n.field(), n.call(), n.local());
}

int main()
{
    show<char>("char", 'A');
    show<int>("int", 77);
    show<double>("double", 2.75);
    show<Pair>("Pair", Pair(9));
    return 0;
}
