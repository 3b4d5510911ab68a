// Function templates named through using-declarations, at namespace scope
// and in a block: deduced calls, explicit arguments, a set that mixes the
// template with a plain function, and an operator template; and members of
// a private base that a using-declaration makes public (templates and plain
// functions, static and not), called through an object and by the class.
extern "C" int printf(const char *, ...);
namespace N {
struct A {
    int v;
};
template <class T> T twice(T t) { return t + t; }
template <class T> int size() { return sizeof(T); }
template <class T> int pick(T) { return 1; }
inline int pick(const char *) { return 2; }
template <class T> int operator+(A a, T t) { return a.v * 100 + int(t); }
} // namespace N
using N::twice;
using N::size;
using N::pick;
using N::operator+;

struct Base {
    template <class R> int member(R r) { return int(r) * 3; }
    int plain(int k) { return k + 1; }
    template <class R> static int shared(R) { return int(sizeof(R)); }
    static int counted(int k) { return k * 5; }
};
struct Opened : private Base {
    using Base::member;
    using Base::plain;
    using Base::shared;
    using Base::counted;
};

static int inBlock(int x)
{
    using N::twice;
    return twice(x) + twice<long>(x);
}

int main()
{
    N::A a = {3};
    printf("%d %d %d\n", twice(21), (twice)(5), int(twice(1.25) * 4));
    printf("%d %d %d\n", twice<char>(7), size<short>(), size<double>());
    printf("%d %d\n", pick(4), pick("x"));
    printf("%d %d\n", a + 7, a + 'A');
    printf("%d\n", inBlock(6));
    Opened o;
    printf("%d %d %d %d %d\n", o.member(4), o.plain(4), o.shared('c'), Opened::shared(2.0), Opened::counted(3));
    return 0;
}
