// Functions as non-type template arguments: named with or without `&` for a
// pointer parameter (one instance for both), bound to a reference
// parameter, called, compared and composed in function and class templates.
extern "C" int printf(const char *, ...);

int twice(int x) { return 2 * x; }
int thrice(int x) { return 3 * x; }

template <int (*F)(int)> struct Apply {
    int go(int v) { return F(v) + (F == &twice); }
};
template <int (&F)(int)> int byRef(int v) { return F(v); }
template <int (*F)(int)> int callf(int v) { return F(v); }
template <int (*F)(int)> int callThrough(int v) { return (*F)(v); }
template <int (*F)(int), int (*G)(int)> int compose(int v) { return F(G(v)); }

int main()
{
    Apply<twice> a;
    Apply<&thrice> b;
    printf("%d %d %d %d %d\n", a.go(4), b.go(4), byRef<thrice>(2), callf<twice>(5), compose<twice, thrice>(1));
    printf("%d %d\n", callf<twice>(1) + callf<&twice>(2), callThrough<thrice>(3));
    return 0;
}
