// Member bodies of class templates and function templates that take the
// identity (`typeid`), the type (`__typeof__`) or an offset (offsetof's
// null-pointer form) of the class's own types, of its members and of
// dependent expressions. Each instance must answer for its own types: the
// identities are compared with those the caller names, the types are
// sized, copied and destroyed.
// clang-flags: -frtti
#include "../../runtime/typeinfo.h"

extern "C" int printf(const char *, ...);

#define offsetof(T, m) ((unsigned)(unsigned long)&(((T *)0)->m))

// The deleting destructors of the polymorphic classes name it; nothing here
// is on the heap.
void operator delete(void *) {}

struct Noisy {
    int id;
    double weight;
    Noisy() : id(7), weight(0.5) {}
    Noisy(const Noisy &o) : id(o.id + 1), weight(o.weight) {}
    ~Noisy() { printf("~Noisy %d\n", id); }
};

template <class T> struct Box {
    struct Inner {
        char tag;
        T a;
    };
    enum Kind { small = 1 };
    char c;
    T v;
    Inner in;
    Kind k;

    Box() : c(1), k(small) {}
    // The class, a class and an enumeration it declares, by name and
    // through objects; each instance against the identities of Box<char>.
    unsigned identities(const std::type_info &self, const std::type_info &inner, const std::type_info &kind) const
    {
        return (typeid(Box) == self) + 2 * (typeid(*this) == self) + 4 * (typeid(Inner) == inner) +
               8 * (typeid(in) == inner) + 16 * (typeid(Kind) == kind) + 32 * (typeid(k) == kind) +
               64 * (typeid(this) == typeid(const Box<char> *)) + 128 * (typeid(Inner[2]) == typeid(Box<char>::Inner[2]));
    }
    unsigned member(const std::type_info &t) const { return typeid(v) == t; }
    // The enumeration alone: each instance's is its own, also where its
    // values depend on nothing.
    unsigned kinds(const std::type_info &kind) const { return (typeid(Kind) == kind) + 2 * (typeid(k) == kind); }
    // Locals whose types are those of a member, of the object and of a
    // class the template declares.
    unsigned types()
    {
        __typeof__(v) copy = v;
        __typeof__(in) inner = in;
        __typeof__(*this) *self = this;
        __typeof__(this) again = self;
        __typeof__(k) kind = k;
        return sizeof(copy) + 100 * sizeof(inner) + 10000 * (again->c + (kind == small));
    }
    unsigned offsets() const { return offsetof(Box, v) + 100 * offsetof(Inner, a) + 10000 * offsetof(Box, in.a); }
};

// The type of a dependent expression, beside the class's own.
template <class T> struct Sum {
    T v;
    char c;
    unsigned promoted() const
    {
        __typeof__(c + v) s = c + v;
        __typeof__(v * 2) twice = v * 2;
        return sizeof(s) + 100 * sizeof(twice) + 10000 * (s == twice);
    }
};

// A polymorphic class template: `typeid(*this)` reads the dynamic type.
template <class T> struct Shape {
    T size;
    virtual ~Shape() {}
    int is(const std::type_info &t) const { return typeid(*this) == t; }
    int staticIs(const std::type_info &t) const { return typeid(Shape) == t; }
};
struct Circle : Shape<double> {};
struct Square : Shape<char> {};

template <class T> struct Pair {
    char first;
    T second;
};

template <class T> unsigned typed(T t)
{
    __typeof__(t + 1) next = t + 1;
    __typeof__(t) *p = &t;
    return sizeof(next) * 100 + sizeof(*p) + 10000 * (next > *p);
}

template <class T> unsigned identified(T t, const std::type_info &i)
{
    return (typeid(t) == i) + 2 * (typeid(T *) == typeid(&t)) + 4 * (typeid(Pair<T>) == typeid(Pair<int>));
}

template <class T> unsigned placed() { return offsetof(Pair<T>, second); }

template <class T> void show(const char *name)
{
    Box<T> b;
    printf("%s identities %u member %u kinds %u %u types %u offsets %u\n", name,
           b.identities(typeid(Box<char>), typeid(Box<char>::Inner), typeid(Box<char>::Kind)), b.member(typeid(int)),
           b.kinds(typeid(typename Box<T>::Kind)), b.kinds(typeid(Box<int>::Kind)), b.types(), b.offsets());
}

int main()
{
    show<char>("char");
    show<int>("int");
    show<double>("double");
    {
        Box<Noisy> n;
        printf("Noisy identities %u types %u offsets %u\n",
               n.identities(typeid(Box<Noisy>), typeid(Box<Noisy>::Inner), typeid(Box<Noisy>::Kind)), n.types(),
               n.offsets());
    }
    Sum<char> sc = {3, 1};
    Sum<int> si = {5, 1};
    Sum<double> sd = {2.5, 1};
    printf("promoted %u %u %u\n", sc.promoted(), si.promoted(), sd.promoted());
    Circle circle;
    Square square;
    const Shape<double> &asShape = circle;
    printf("dynamic %d %d %d %d\n", asShape.is(typeid(Circle)), asShape.is(typeid(Shape<double>)),
           square.is(typeid(Square)), square.staticIs(typeid(Shape<char>)));
    printf("typed %u %u %u\n", typed('a'), typed(2), typed(2.5));
    printf("identified %u %u %u\n", identified('a', typeid(char)), identified(2, typeid(char)),
           identified(2.5, typeid(double)));
    printf("placed %u %u %u %u\n", placed<char>(), placed<int>(), placed<double>(), placed<Noisy>());
    return 0;
}
