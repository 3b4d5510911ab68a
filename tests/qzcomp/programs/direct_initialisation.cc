// Declarations whose parenthesised initialiser starts with a type's name:
// functional casts and qualified calls initialise the object, while lists
// that read as parameters declare functions (the language's rule for the
// ambiguity).
extern "C" int printf(const char *, ...);

struct P { int a, b; P(int x, int y) : a(x), b(y) {} P() : a(1), b(1) {} };
struct Q { int s; Q(P p) : s(p.a * 10 + p.b) {} Q(int n) : s(n) {} };
namespace N { int twice(int v) { return v * 2; } struct R { int v; R(int x) : v(x) {} }; }
typedef int Int;

Q global(P(3, 4));
Q fromCall(N::twice(21));
int fromKeyword(int(5));   // a functional cast of a type keyword

Q convert(P (p));       // a function taking a P
Q pair(P, Int);         // a function taking a P and an int
Q convert(P p) { return Q(p.a + p.b); }
Q pair(P p, Int k) { return Q(p.a * k); }

int main()
{
    int n = 2;
    Q local(P(n, 4));
    Q cast(Int(7));
    Q qualified(N::twice(n));
    N::R r(N::R(9));
    Q nested(P(P(1, 2).a + 1, 8));
    unsigned cast2(unsigned(n) + 1);
    int keyword(int(3)), pick(fromKeyword);
    printf("%d %d %d %d %d %d %d\n", global.s, fromCall.s, local.s, cast.s, qualified.s, r.v, nested.s);
    printf("%d %d\n", convert(P(6, 7)).s, pair(P(2, 0), 3).s);
    printf("%u %d %d\n", cast2, keyword, pick);
    return 0;
}
