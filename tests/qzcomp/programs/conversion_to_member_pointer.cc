// Conversion functions to member pointers (`operator int C::*()`), and to a
// pointer to one: the conversion's type is read with its member-pointer
// declarator.
extern "C" int printf(const char *, ...);
struct C { int m, n; };
struct S {
    int pick;
    operator int C::*() const { return pick ? &C::n : &C::m; }
};
struct T { operator int C::**() { static int C::*p = &C::n; return &p; } };
int main()
{
    C c;
    c.m = 3;
    c.n = 4;
    S a = {0}, b = {1};
    int C::*pa = a, C::*pb = b;
    T t;
    int C::**pp = t;
    printf("%d %d %d\n", c.*pa, c.*pb, c.**pp);
    return 0;
}
