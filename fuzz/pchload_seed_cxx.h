// The C++ seed of the precompiled-header fuzz target: classes, the
// exception actions of the bodies a header keeps, and function templates
// with instances the header read and one it only deduced; class templates
// with instances, a partial specialisation, a member template and a default
// argument read at its first use; a body the header's end reads.
#ifndef SEED_CXX_H
#define SEED_CXX_H
struct Error {
    int code;
    Error(int c) : code(c) {}
    ~Error() {}
};
struct Holder {
    Holder();
    ~Holder();
    int value;
    virtual int get() const { return value; }
};
int risky(int v) throw(int, Error);
inline int caught(int v)
{
    Holder h;
    try {
        return risky(v) + h.get();
    } catch (Error &e) {
        return e.code;
    } catch (...) {
        return -1;
    }
}
// Generated where the header is loaded: its handlers, specification and
// destroyed local run through the code generator.
static int kept(int v) throw(Error)
{
    Holder h;
    try {
        return caught(v);
    } catch (int) {
        return h.value;
    }
}
template <class T, int N> T first_of(T (&a)[N]) { return N ? a[0] : T(); }
template <class T> T larger(T a, T b) { return a > b ? a : b; }
template <class T> T larger(T a, long) { return a; }
inline int use_larger() { return larger(3, 4); }
template <class T, int N = 2> struct Vec {
    T a[N];
    T at(int i = 0) const { return a[i]; }
    static int made;
};
template <class T, int N> int Vec<T, N>::made = N;
template <class T> struct Vec<T *, 1> {
    T *p;
    template <class U> U as() const { return U(*p); }
};
struct Grown : Vec<long> {
    int more() const { return made; }
};
inline int use_vec()
{
    Vec<int> v = {{1, 2}};
    int x = 3;
    Vec<int *, 1> q = {&x};
    return v.at() + q.as<long>();
}
template <class T> struct Outer {
    struct In;
    static const int K = sizeof(T) + 1;
};
template <class T> struct Outer<T>::In {
    T v;
    int get() const { return v + K; }
};
// The last instance holds a local class whose member the header's end
// reads: held for the loading unit's first declaration.
template <class T> inline int local_of(T v)
{
    struct L {
        T x;
        int get() const
        {
            static int n;
            return (int)x + ++n;
        }
    } l = {v};
    return l.get();
}
inline int use_local() { return local_of(2); }
#endif
