// Function templates whose parameter and result types are member types of
// a parameter (`typename C::value_type`, pointers to them), read where
// they are defined and instantiated from the packed body.
// qz-flags: -iso_templates on
extern "C" int printf(const char *, ...);
struct IntBox { typedef int value_type; typedef const int *iterator; int v[3]; };
struct DblBox { typedef double value_type; typedef const double *iterator; double v[3]; };
template <class C> typename C::value_type sum(const C &c, typename C::value_type start)
{
    typename C::value_type total = start;
    for (int i = 0; i < 3; ++i)
        total += c.v[i];
    return total;
}
template <class C> typename C::iterator first(const C &c) { return c.v; }
template <class C> typename C::value_type *where(C &c, int i) { return (typename C::value_type *)&c.v[i]; }
template <class C> void scale(C &c, typename C::value_type by)
{
    for (int i = 0; i < 3; ++i)
        c.v[i] *= by;
}
int main()
{
    IntBox a = {{1, 2, 3}};
    DblBox d = {{0.5, 1.5, 2.5}};
    printf("%d %g\n", sum(a, 10), sum(d, 0.25));
    printf("%d %g\n", *first(a), *first(d));
    *where(a, 1) = 7;
    scale(d, 2.0);
    scale(a, 3);
    printf("%d %d %d %g %g\n", a.v[0], a.v[1], a.v[2], d.v[0], *where(d, 2));
    return 0;
}
