// Functions and arrays named as operands and arguments: an operator function
// takes them as written (bound to a reference parameter, or to a pointer
// after deducing a template's arguments), and a function template named
// through a using-declaration gives its instances.
extern "C" int printf(const char *, ...);

int seven() { return 7; }
int nine() { return 9; }

struct Sink {
    int last;
};
// Reference to function: the operand must not decay before the match.
int operator<<(Sink &s, int (&f)()) { return s.last = f(); }
template <class T> int operator>>(T &s, int (&f)()) { return s.last = f() * 10; }
// An array as well: its bound is part of the parameter's type.
int operator<<(Sink &s, const char (&text)[4]) { return s.last = int(sizeof text) + text[0]; }

namespace lib {
struct Stream {
    int count;
    // A pointer parameter that a template's instance fills.
    Stream &operator<<(Stream (*manip)(Stream)) { count += manip(*this).count; return *this; }
    Stream &put(Stream (*manip)(Stream)) { return *this << manip; }
};
template <class R, class A> R bump(A a) { a.count += 100; return a; }
int twice(int x) { return 2 * x; }
template <class T> T triple(T x) { return 3 * x; }
}  // namespace lib
using lib::bump;
using lib::triple;

int apply(int (*f)(int), int v) { return f(v); }

int main()
{
    Sink s = {0};
    int a = s << seven;
    int b = s >> nine;
    printf("%d %d %d\n", a, b, s.last);
    char word[4] = {'w', 0, 0, 0};
    printf("%d %d\n", s << "abc", s << word);

    lib::Stream st = {1};
    st << bump;
    st.put(bump);
    lib::Stream (*p)(lib::Stream) = bump;
    st << p;
    printf("%d\n", st.count);

    int (*t)(int) = triple;
    printf("%d %d %d\n", apply(triple, 5), t(4), apply(lib::twice, 6));
    return 0;
}
