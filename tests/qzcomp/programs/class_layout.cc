// Class layouts as a program sees them: sizes and member offsets folded
// into data and code, static data members defined outside their class and
// in-class constants.
extern "C" int printf(const char *, ...);

struct Empty {};
struct EmptyBase : Empty { char c; };
struct Poly { virtual void f(); int first; };
struct Derived : Poly { int second; };
struct V { int v; };
struct D : virtual V { int d; };
struct Counters {
    static int made;
    static const int limit = 12;
    enum { step = 3 };
    int a, b;
};
int Counters::made = Counters::limit + step;

#define OFF(T, m) ((unsigned long)&((T *)0)->m)
static unsigned long table[] = { sizeof(Empty), sizeof(EmptyBase), OFF(EmptyBase, c), sizeof(Poly),
                                 OFF(Poly, first), OFF(Derived, second), sizeof(D), OFF(D, d),
                                 OFF(Counters, b) };

extern "C" int main() {
    for (unsigned i = 0; i < sizeof table / sizeof table[0]; i++)
        printf("%lu ", table[i]);
    printf("\n%d %d\n", Counters::made, Counters::limit * 2);
    return int(OFF(D, d) + sizeof(Derived));
}
