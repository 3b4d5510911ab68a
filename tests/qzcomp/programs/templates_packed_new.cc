// Objects made and freed with new and delete in function templates whose
// bodies are read where they are defined: single objects with and without
// initialisers, arrays of a parameter type, and class objects whose
// constructors and destructors run, also when deleted through a pointer
// to the parameter type; arrays of arrays whose inner bound is a
// template argument or whose element is a parameter type.
// qz-flags: -iso_templates on
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
void *operator new(unsigned int size) { return malloc(size); }
void *operator new[](unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }
void operator delete[](void *p) { free(p); }

struct K {
    int v;
    K() : v(-1) { printf("K()\n"); }
    K(int x) : v(x) { printf("K(%d)\n", v); }
    ~K() { printf("~K(%d)\n", v); }
};

template <class T> int made(int x)
{
    T *p = new T(x);
    T *q = new T;
    int r = int(sizeof(*p)) + int(*p == T(x));
    delete p;
    delete q;
    return r;
}
template <class T> int valued()
{
    T *p;
    p = new T();
    T v = *p;
    delete p;
    return int(v);
}
template <class T> int objects(int x)
{
    T *k = new T(x);
    T *d = new T;
    int r = k->v * 10 + d->v;
    delete d;
    delete k;
    return r;
}
template <class T> T arrays(int n)
{
    T *a = new T[n];
    for (int i = 0; i < n; ++i)
        a[i] = T(i * i);
    T s = 0;
    for (T *p = a; p != a + n; ++p)
        s += *p;
    delete[] a;
    return s;
}
template <class T> int objectArrays(int n)
{
    T *a = new T[n];
    for (int i = 0; i < n; ++i)
        a[i].v = i + 1;
    int s = a[n - 1].v;
    delete[] a;
    return s;
}
template <class Row> int rows(Row *g, int n)
{
    int width = int(sizeof(Row) / sizeof(g[0][0]));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < width; ++j)
            g[i][j] = i * width + j;
    int r = int(g[n - 1][width - 1]);
    delete[] g;
    return r;
}
template <class T, int N> int grid(int n) { return rows(new T[n][N], n) * 10 + rows(new T[1][2], 1); }
template <class T, int N> int line() { return rows(new T[N][3], N); }
template <class T> void dispose(T *p) { delete p; }
template <class T> void disposeAll(T *p) { delete[] p; }

int main()
{
    printf("%d %d\n", made<int>(3), made<double>(2));
    printf("%d %d\n", valued<int>(), valued<long>());
    printf("%d\n", objects<K>(4));
    printf("%d %g\n", arrays<int>(5), arrays<double>(4));
    printf("%d\n", objectArrays<K>(3));
    printf("%d %d %d\n", grid<int, 4>(3), grid<char, 2>(2), line<short, 2>());
    K *one = new K(8);
    dispose(one);
    K *some = new K[2];
    some[0].v = 5;
    disposeAll(some);
    printf("disposed\n");
    return 0;
}
