// An operator template that deduces an enumeration matches it no better than
// the built-in operator for that enumeration, which is no template and so is
// chosen; a non-template operator taking the enumeration still replaces the
// built-in one, and a class operand still takes the template.
extern "C" int printf(const char *, ...);

template <class A> bool operator==(const A &, const A &) { return false; }
template <class A> bool operator!=(A, A) { return false; }
template <class A> bool operator<(A &, A &) { return true; }

enum E { e0, e1 };
enum F { f0, f1 };
bool operator==(F, F) { return false; }

struct S {
    int v;
};

namespace N {
enum G { g0, g1 };
template <class A> int operator+(A, A) { return 100; }
template <class A> bool operator>(const A &, const A &) { return false; }
}  // namespace N

int main()
{
    E x = e1, y = e0;
    printf("enum == %d %d, != %d %d, < %d %d\n", x == x, e1 == e1, x != y, x != x, x < x, y < x);
    printf("enum and int %d %d\n", x == 1, e0 < 1);
    F f = f1;
    printf("own operator %d\n", f == f);
    S s = {1};
    printf("class takes the template %d\n", s == s);
    N::G g = N::g1;
    printf("namespace %d %d\n", g + g, g > N::g0);
    return 0;
}
