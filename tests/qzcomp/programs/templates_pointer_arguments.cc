// A template's parameter written with cv-qualifiers (`const T *`, `const T
// &`) whose argument is a pointer: the qualifiers are the pointer's own
// (`int *const *`), and a pointer to a qualified argument (`T *` with T
// `const int`) points to a qualified object, in the members' types and in
// the bodies that use them; overloads tell the types apart.
extern "C" int printf(const char *, ...);

int pick(int *const *) { return 1; }
int pick(const int **) { return 2; }
int pick(const int *const *) { return 3; }
int which(int *const &) { return 4; }
int which(const int *&) { return 5; }

template <class T> struct Arr {
    T *array;
    int copies;
    Arr() : array(0), copies(0) {}
    void Copy(const T *p) { array = 0, copies += pick(p); }
    void Assign(const Arr &o) { Copy(o.array); }
};

template <class T> int through(const T &x)
{
    *x += 1;
    return which(x);
}

template <class T> struct Holder {
    T *p;
    int again(T *q) { p = q; return *p; }
};

template <class T> struct Range {
    const T *first, *last;
    int count()
    {
        int n = 0;
        for (const T *p = first; p != last; ++p)
            n += **p;
        return n + pick(last);
    }
};

int main()
{
    int a = 1, b = 2;
    int *ptrs[2] = {&a, &b};
    Arr<int *> x, y;
    y.array = ptrs;
    x.Assign(y);
    printf("copy %d\n", x.copies);
    printf("reference %d a %d\n", through(ptrs[0]), a);
    Holder<const int> h;
    const int c = 7;
    printf("pointer to const %d\n", h.again(&c));
    Range<int *> r = {ptrs, ptrs + 2};
    printf("range %d\n", r.count());
    return 0;
}
