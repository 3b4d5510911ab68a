// Member access on a parameter in function templates whose bodies are read
// where they are defined: `->` on a class goes through its operator->
// (not its operator*), on a pointer straight to the member; a reference
// member is the object it refers to.
// qz-flags: -iso_templates on
extern "C" int printf(const char *, ...);
struct V {
    int v;
    int m() { return v + 1; }
};
struct P {
    V *p;
    V *operator->() { return p; }
    V &operator*() { return p[1]; }
};
struct Q {
    P inner;
    P &operator->() { return inner; }
};
struct R {
    int &r;
};
template <class T> int get(T t) { return t->v * 10 + t->m(); }
template <class T> int bump(T t) { return ++t.r; }
int main()
{
    V vs[2] = {{3}, {7}};
    P p = {vs};
    Q q = {{vs + 1}};
    int n = 4;
    R r = {n};
    printf("%d %d %d\n", get(p), get(&vs[1]), get(q));
    printf("%d %d\n", bump(r), n);
    return 0;
}
