// Member bodies of class templates that query the sizes and alignments of
// the class's own types: the class by its name and through `*this`, a
// class and an enumeration it declares, a typedef of a parameter's type,
// arrays of them and a member of a declared class. Each instance prints its
// own sizes, which differ with the argument.
extern "C" int printf(const char *, ...);

struct Noisy {
    int id;
    double weight;
    Noisy() : id(7), weight(0.5) {}
    ~Noisy() { printf("~Noisy %d\n", id); }
};

template <class T> struct Box {
    typedef T value_type;
    typedef Box self_type;
    struct Inner {
        T a;
        char tag;
    };
    enum Kind { small = 1, large = 1000000 };
    enum Scaled { unit = sizeof(T) };
    T v;
    Inner in;
    char c;

    unsigned own() const { return sizeof(Box) + sizeof(*this) * 100; }
    unsigned inner() const { return sizeof(Inner) + 1000 * sizeof(Inner[3]); }
    unsigned member() const { return sizeof(in) + sizeof in.a * 100 + sizeof(this->in) * 10000; }
    unsigned value() const { return sizeof(value_type) + 100 * sizeof(typename Box::value_type); }
    unsigned selfType() const { return sizeof(self_type) + sizeof(self_type *); }
    unsigned kinds() const { return sizeof(Kind) + 10 * sizeof(Scaled) + 100 * unit; }
    unsigned aligns() const { return __alignof__(Box) + 10 * __alignof__(Inner) + 100 * __alignof__(value_type); }
    static unsigned total() { return sizeof(Box) * 3 + sizeof(Inner); }
    unsigned elements() const
    {
        Inner local[2];
        return sizeof local / sizeof local[0] + sizeof(local);
    }
};

template <class T> void show(const char *name)
{
    Box<T> b;
    printf("%s own %u inner %u member %u value %u\n", name, b.own(), b.inner(), b.member(), b.value());
    printf("%s self %u kinds %u aligns %u total %u elements %u\n", name, b.selfType(), b.kinds(), b.aligns(),
           Box<T>::total(), b.elements());
}

int main()
{
    show<char>("char");
    show<int>("int");
    show<double>("double");
    show<Noisy>("Noisy");
    return 0;
}
