// Function templates named through using-declarations, at namespace scope
// and in a block: deduced calls, explicit arguments, a set that mixes the
// template with a plain function, and an operator template.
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
    return 0;
}
