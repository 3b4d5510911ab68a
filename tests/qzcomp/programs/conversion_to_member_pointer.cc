// Conversion functions to member pointers (`operator int C::*()`), and to a
// pointer to one: the conversion's type is read with its member-pointer
// declarator, also a conversion template's whose class is a parameter
// (`template <class K, class V> operator V K::*()`, a null constant of any
// member pointer type).
extern "C" int printf(const char *, ...);
struct C { int m, n; };
struct S {
    int pick;
    operator int C::*() const { return pick ? &C::n : &C::m; }
};
struct T { operator int C::**() { static int C::*p = &C::n; return &p; } };
struct Null {
    template <class V> operator V *() const { return 0; }
    template <class K, class V> operator V K::*() const { return 0; }
};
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
    Null null;
    int *none = null;
    int C::*nomember = null;
    printf("%d %d %d\n", none == 0, nomember == 0, nomember == pa);
    return 0;
}
