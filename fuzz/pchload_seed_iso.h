// The seed of the precompiled-header fuzz target for function templates
// read where they are defined and kept packed (-iso_templates on): dependent
// locals, one destroyed at its block's end, a brace list, cases that wait
// for the arguments, a static local and a call on dependent arguments; an
// explicit instantiation whose members the header's text generates.
#ifndef SEED_ISO_H
#define SEED_ISO_H
struct K {
    int v;
    K(int x) : v(x) {}
    ~K() {}
};
int show(const K &k);
template <class T> int scoped(int x)
{
    int r = 0;
    {
        T first(x);
        r = x;
    }
    return r;
}
template <class T, int N> int grid()
{
    T g[2][2] = {{N, 1}, {2}};
    return int(g[0][0] + g[1][0]);
}
template <int N, class T> int classify(T v)
{
    switch (v) {
    case N: return 11;
    case N + 1 ... N + 2: return 20;
    case 0: return 30;
    default: return 40;
    }
}
template <class T> int counted()
{
    static int n = sizeof(T);
    return ++n;
}
template <class T> int shown(const T &t) { return show(t) + 1; }
template <class T> struct W {
    T v;
    T f() const { return v + 1; }
};
template struct W<int>;
#endif
