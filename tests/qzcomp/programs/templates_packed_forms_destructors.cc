// Pseudo-destructor calls through `.` and `->` in function templates and in
// member bodies of class templates: with a class argument the call runs
// its destructor, with a scalar one it does nothing (the object is left as
// it was). Each destroyed object is made again by placement new before it
// is used or leaves its scope. A function template's body passes what it
// has of a parameter's type (an array, a pointer local) to the others.
extern "C" int printf(const char *, ...);

inline void *operator new(unsigned, void *where) { return where; }

struct Noisy {
    int id;
    Noisy(int i = 5) : id(i) { printf("Noisy %d\n", id); }
    ~Noisy() { printf("~Noisy %d\n", id); }
};

template <class T> void destroyAt(T *p) { p->~T(); }
template <class T> void destroyRef(T &x) { x.~T(); }
template <class T> int destroyBoth(T *p, int n)
{
    for (int i = 1; i < n; ++i)
        p[i].~T();
    typedef T Alias;
    p->~Alias();
    return n;
}

template <class T> struct Slot {
    double align;  // places the bytes after it for any element
    char bytes[sizeof(T)];
    bool full;
    Slot() : full(false) {}
    T *get() { return reinterpret_cast<T *>(bytes); }
    void put(const T &v)
    {
        if (full)
            get()->~T();
        new (bytes) T(v);
        full = true;
    }
    void clear()
    {
        if (full) {
            T &r = *get();
            r.~T();
        }
        full = false;
    }
    static void kill(T *p) { p->~T(); }
    void release(T &r)
    {
        r.~T();
        full = false;
    }
    ~Slot() { clear(); }
};

template <class T> void run(const char *name, const T &a, const T &b)
{
    printf("%s:\n", name);
    {
        Slot<T> s;
        s.put(a);
        s.put(b);
        s.clear();
        s.put(a);
        Slot<T>::kill(s.get());
        new (s.bytes) T(b);
        s.release(*s.get());
        s.put(b);
    }
    T x = a;
    destroyAt(&x);
    new (&x) T(b);
    T *q = &x;
    destroyAt(q);
    new (q) T(b);
    destroyRef(x);
    new (&x) T(a);
    T arr[2] = {a, b};
    printf("%s destroyed %d\n", name, destroyBoth(arr, 2));
    new (&arr[0]) T(b);
    new (&arr[1]) T(a);
}

int main()
{
    run<char>("char", 'a', 'b');
    run<int>("int", 1, 2);
    run<double>("double", 1.5, 2.5);
    Noisy one(1), two(2);
    run<Noisy>("Noisy", one, two);
    return 0;
}
