// Default arguments written in a class body are read once the class is
// complete: they may name members declared after them (static functions,
// static constants, enumerators, nested types), in plain classes, nested
// classes and class templates, and each call still evaluates its default.
// The commas of a template's argument list do not end a default.
extern "C" int printf(const char *, ...);

int counter = 0;

template <int A, int B> struct Sum { static const int v = A + B; };
template <int A, int B> int pick() { return A * B; }

class Tagged {
    class Tag {
    public:
        int v;
        explicit Tag(int v_) : v(v_) {}
    };
public:
    explicit Tagged(int a, Tag t = makeTag()) : sum(a * 100 + t.v) {}
    int scaled(int x = factor * Third) const { return sum + x; }
    int sum;
private:
    static Tag makeTag() { return Tag(++counter); }
    static const int factor = 3;
    enum { Third = 7 };
};

struct Outer {
    struct Inner {
        int f(int a = base(), int b = step) { return a * 10 + b; }
        static int base() { return 4; }
        static const int step = 2;
    };
    int g(int x = later(Inner::step, 2)) { return x; }
    static int later(int a, int b) { return a + b + 10; }
    int h(int a = Sum<1, 2>::v, int b = pick<3, 4>(), int c = (1 < 2)) { return a * 1000 + b * 10 + c; }
};

template <typename T> class C {
    class TagType {
    public:
        T v;
    };
public:
    C(int a, TagType t = makeTag()) : value(a + t.v) {}
    T twice(T x = seed()) const { return x * 2 + value; }
    T value;
private:
    static TagType makeTag() { TagType t; t.v = T(++counter * 1000); return t; }
    static T seed() { return T(5); }
};

int main()
{
    Tagged a(1), b(2);
    printf("%d %d %d %d\n", a.sum, b.sum, a.scaled(), b.scaled(1));
    Outer::Inner in;
    Outer o;
    printf("%d %d %d %d %d\n", in.f(), in.f(1), o.g(), o.h(), o.h(5, 6));
    C<int> c(1);
    C<long> d(2);
    printf("%d %ld %d %ld\n", c.value, d.value, c.twice(), d.twice(1));
    printf("%d\n", counter);
    return 0;
}
