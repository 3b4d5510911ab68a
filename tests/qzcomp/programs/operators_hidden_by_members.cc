// Inside a class with member operators, an operator expression on operands
// of another class still finds that class's non-member operators: the
// member operators do not hide them, whatever the operator.
extern "C" int printf(const char *, ...);

namespace lib {
struct V { int v; };
}
struct S { int v; };

inline bool operator==(const S &a, const S &b) { return a.v == b.v; }
inline bool operator!=(const S &a, const S &b) { return a.v != b.v; }
inline bool operator<(const S &a, const S &b) { return a.v < b.v; }
inline int operator+(const S &a, const S &b) { return a.v + b.v; }
inline int operator-(const S &a, const S &b) { return a.v - b.v; }
inline int operator*(const S &a, int k) { return a.v * k; }
inline int operator%(const S &a, int k) { return a.v % k; }
inline int operator<<(const S &a, int k) { return a.v << k; }
inline int operator&(const S &a, const S &b) { return a.v & b.v; }
// Weights the left operand by 100 so the result shows both values and their order: 6 and 9 give
// 609, where the built-in comma would yield the right-hand S itself.
inline int operator,(const S &a, const S &b) { return a.v * 100 + b.v; }
inline S &operator+=(S &a, int k) { a.v += k; return a; }
inline S &operator<<=(S &a, int k) { a.v <<= k; return a; }
inline int operator-(const S &a) { return -a.v; }
inline bool operator!(const S &a) { return a.v == 0; }
inline int operator~(const S &a) { return ~a.v; }
inline S &operator++(S &a) { ++a.v; return a; }
// The unnamed int marks the postfix form; it returns the value from before the decrement as a
// plain int, not an S.
inline int operator--(S &a, int) { return a.v--; }

namespace lib {
// Found by argument-dependent lookup alone.
inline int operator+(const V &a, const V &b) { return a.v + b.v + 1000; }
inline bool operator==(const V &a, const V &b) { return a.v == b.v; }
}

// Each member operator applies the same operator to its S or V members. A's own operators cannot
// take those operands, since neither type converts to A, so a lookup that stopped at the members
// would leave these bodies without a match.
struct A {
    S name;
    lib::V tag;
    bool operator==(const A &r) const { return r.name == name && r.tag == tag; }
    bool operator!=(const A &r) const { return r.name != name; }
    bool operator<(const A &r) const { return name < r.name; }
    // With names 6 and 9 and both tags 2 this is 15 + (2 + 2 + 1000) = 1019; the 1000 shows that
    // lib's operator added the tags.
    int operator+(const A &r) const { return name + r.name + (tag + r.tag); }
    int operator-(const A &r) const { return name - r.name; }
    int operator*(int k) const { return name * k; }
    int operator%(int k) const { return name % k; }
    int operator<<(int k) const { return name << k; }
    int operator&(const A &r) const { return name & r.name; }
    int operator,(const A &r) const { return (name, r.name); }
    A &operator+=(int k) { name += k; return *this; }
    A &operator<<=(int k) { name <<= k; return *this; }
    int operator-() const { return -name; }
    bool operator!() const { return !name; }
    int operator~() const { return ~name; }
    A &operator++() { ++name; return *this; }
    int operator--(int) { return name--; }
    // A nested class's members look past both classes' operators.
    struct In {
        S s;
        bool operator==(const In &r) const { return s == r.s; }
        int operator+(const In &r) const { return s + r.s; }
    };
};

// The operands' type depends on T, so the operators are chosen at instantiation; for W<S> they are
// the namespace-scope ones for S, not W's members.
template <class T> struct W {
    T t;
    bool operator==(const W &r) const { return t == r.t; }
    int operator+(const W &r) const { return t + r.t; }
};

extern "C" int main()
{
    A a, b;
    a.name.v = 6;
    b.name.v = 6;
    a.tag.v = b.tag.v = 2;
    printf("== %d != %d < %d\n", a == b, a != b, a < b);
    b.name.v = 9;
    printf("== %d != %d < %d\n", a == b, a != b, a < b);
    // The parentheses around a, b make it one argument that calls the comma operator; bare, it
    // would be two arguments.
    printf("+ %d - %d * %d %% %d << %d & %d , %d\n", a + b, a - b, a * 3, b % 4, a << 2, a & b, (a, b));
    a += 5;
    b <<= 1;
    printf("+= %d <<= %d\n", a.name.v, b.name.v);
    printf("- %d ! %d ~ %d\n", -a, !a, ~a);
    ++a;
    // Here a.name.v is 12 after the increment, so was gets 12 and 11 stays behind.
    int was = a--;
    printf("++ -- %d %d\n", was, a.name.v);
    A::In x, y;
    x.s.v = 3;
    y.s.v = 3;
    printf("In: %d %d\n", x == y, x + y);
    W<S> p, q;
    p.t.v = 4;
    q.t.v = 5;
    printf("W: %d %d\n", p == q, p + q);
    return 0;
}
